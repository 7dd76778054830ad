// The installation settings in GASBENCH.CFG: the access key above all, which
// must never fall back to the default unnoticed.
#include "shell/installation.h"

#include "platform/start_refusal.h"

#include "support/bench_folder.h"
#include "web/password_hash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

// The cases fix how a line is split: blanks around the value are dropped, and a hash sign after a
// blank starts a comment, so "Z   # the supervisor's key" gives Z. A hash sign that is the whole
// value, or stands inside it as in "Zq7#x", belongs to the key. "abcdefgh ijklmno" is 16
// characters with its blank, the longest key taken.
TEST(Installation, AccessKeyFromTheSettingsFile) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    struct Case {
        const char* what;
        // nullptr writes no file at all, which is how the default key is reached without any
        // settings.
        const char* file;
        std::string key;
    } cases[] = {
        {"no file: the default", nullptr, std::string(1, defaultAccessKey)},
        {"plain line", "access_key = Z\n", "Z"},
        {"without blanks", "access_key=Z\n", "Z"},
        {"a comment after the value", "access_key = Z   # the supervisor's key\n", "Z"},
        {"the key may be the hash sign", "access_key = #\n", "#"},
        {"a commented-out line", "# access_key = Z\n", std::string(1, defaultAccessKey)},
        {"an indented comment and blank lines", "\n   # access_key = Z\n\n", std::string(1, defaultAccessKey)},
        {"Windows line ends", "access_key = Z\r\n", "Z"},
        {"several characters", "access_key = Zq7#x\n", "Zq7#x"},
        {"sixteen, a blank inside", "access_key = abcdefgh ijklmno\n", "abcdefgh ijklmno"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no GASBENCH.CFG from the case before is found.
        BenchFolder folder;
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before loadInstallation() reads it.
        if (c.file) std::ofstream("GASBENCH.CFG") << c.file;
        const AccessKey key = loadInstallation().accessKey;
        EXPECT_EQ(key.key, c.key);
        // For a plain key the length comes from the key itself; access_key_length is only for the
        // hash.
        EXPECT_EQ(key.length, c.key.size());
        EXPECT_EQ(key.hash, "");
    }
}

// The key kept only as its hash: the prompt takes access_key_length presses
// and compares them through the hash; the key itself is nowhere.
TEST(Installation, AccessKeyKeptAsItsHash) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    // Made once and used in two blocks below: alone with its length, and together with a plain
    // key.
    const std::string hash = web::hashPassword("Zq7x");
    {
        BenchFolder folder;
        std::ofstream("GASBENCH.CFG") << "access_key_hash = " << hash << "\naccess_key_length = 4\n";
        const AccessKey key = loadInstallation().accessKey;
        // The plain key stays empty and does not fall back to the default, which would otherwise
        // open the bench beside the hashed one.
        EXPECT_EQ(key.key, "");
        EXPECT_EQ(key.hash, hash);
        EXPECT_EQ(key.length, 4u);
        EXPECT_TRUE(accessKeyMatches(key, "Zq7x"));
        // One wrong character at the end and a key one character short both have to fail.
        EXPECT_FALSE(accessKeyMatches(key, "Zq7y"));
        EXPECT_FALSE(accessKeyMatches(key, "Zq7"));
    }
    {
        BenchFolder folder;  // without a length: one key press
        std::ofstream("GASBENCH.CFG") << "access_key_hash = " << web::hashPassword("%") << "\n";
        const AccessKey key = loadInstallation().accessKey;
        EXPECT_EQ(key.length, 1u);
        EXPECT_TRUE(accessKeyMatches(key, "%"));
    }
    {
        BenchFolder folder;
        std::ofstream("GASBENCH.CFG") << "access_key = Z\naccess_key_hash = " << hash << "\n";
        try {
            loadInstallation();
            // Reached only if loadInstallation() returns, that is, if it silently picked one of
            // the two settings.
            ADD_FAILURE() << "both the key and its hash were taken";
        } catch (const platform::StartRefused& refused) {
            EXPECT_EQ(refused.exitCode, 78);
            // No line number here, since the fault lies in two lines together and not in one.
            EXPECT_EQ(refused.message, "GASBENCH.CFG: access_key and access_key_hash: give one of them");
        }
    }
}

// Also shows that a line is split at its first equals sign: the "=" in "sslmode=require" stays
// part of the value.
TEST(Installation, ResultsDatabaseAndBenchName) {
    BenchFolder folder;
    // Read before any file is written, so these are the defaults.
    EXPECT_EQ(loadInstallation().resultsDb, "RESULTS.DB");
    EXPECT_EQ(loadInstallation().benchId, "");  // the host name, at start-up
    std::ofstream("GASBENCH.CFG") << "results_db = postgresql://lab@server/results?sslmode=require\nbench_id = BANCO-2\n";
    Installation inst = loadInstallation();
    EXPECT_EQ(inst.resultsDb, "postgresql://lab@server/results?sslmode=require");
    EXPECT_EQ(inst.benchId, "BANCO-2");
}

// The digits are read as octal: "0660" has to give 0660u, which is 432 in decimal, and not 660.
TEST(Installation, FileMode) {
    BenchFolder folder;
    EXPECT_EQ(loadInstallation().fileMode, 0640u);
    std::ofstream("GASBENCH.CFG") << "file_mode = 0660\n";
    EXPECT_EQ(loadInstallation().fileMode, 0660u);
}

// A comment may follow a number as well as a text. 5 is also the largest count taken; 6 refuses
// the start.
TEST(Installation, RepetitionsOfEachTest) {
    BenchFolder folder;
    EXPECT_EQ(loadInstallation().repetitions, 1);
    std::ofstream("GASBENCH.CFG") << "repetitions = 5   # five runs a test\n";
    EXPECT_EQ(loadInstallation().repetitions, 5);
}

// Each write opens the file afresh and replaces its text, so every load sees one line only. The
// explicit 0 has to switch the setting off again and give the same as no line.
TEST(Installation, TerminalLineWithoutDsr) {
    BenchFolder folder;
    EXPECT_FALSE(loadInstallation().terminalWithoutDsr);
    std::ofstream("GASBENCH.CFG") << "terminal_without_dsr = 1\n";
    EXPECT_TRUE(loadInstallation().terminalWithoutDsr);
    std::ofstream("GASBENCH.CFG") << "terminal_without_dsr = 0\n";
    EXPECT_FALSE(loadInstallation().terminalWithoutDsr);
}

TEST(Installation, CertificateSettings) {
    BenchFolder folder;
    // Without a file the certificate is written at F6 and the simple decision rule applies.
    const Installation defaults = loadInstallation();
    EXPECT_TRUE(defaults.certificate.atF6);
    EXPECT_EQ(defaults.certificate.rule, certificate::DecisionRule::simple);
    // The certificate is switched off here while the other settings are still read, so turning it
    // off does not lose them.
    std::ofstream("GASBENCH.CFG") << "certificate = 0\nlaboratory_name = Lab North\nlaboratory_address = 1 Gauge St\n"
                                     "decision_rule = guarded\nu_bell_volume = 0.08\nu_temperature = 0.2\n"
                                     "u_bell_pressure = 0.3\nu_pressure_loss = 0.4\nu_atmospheric = 1\n"
                                     "reading_resolution = 0.02\n";
    const certificate::CertificateSettings c = loadInstallation().certificate;
    EXPECT_FALSE(c.atF6);
    EXPECT_EQ(c.laboratoryName, "Lab North");
    EXPECT_EQ(c.laboratoryAddress, "1 Gauge St");
    EXPECT_EQ(c.rule, certificate::DecisionRule::guarded);
    // Exact comparison of doubles is right here: the text has to be converted to the same nearest
    // double as the literal, with no arithmetic in between.
    EXPECT_EQ(c.inputs.bellVolumePercent, 0.08);
    EXPECT_EQ(c.inputs.temperatureK, 0.2);
    EXPECT_EQ(c.inputs.bellPressureMbar, 0.3);
    EXPECT_EQ(c.inputs.pressureLossMbar, 0.4);
    EXPECT_EQ(c.inputs.atmosphericMbar, 1.0);
    EXPECT_EQ(c.inputs.readingResolutionL, 0.02);

    // The texts a certificate states, each as written.
    std::ofstream("GASBENCH.CFG") << "customer_name = City Gas\ncustomer_address = 2 Main Road\n"
                                     "method = PT-07 after EN 1359\nlimits_from = class 1.5, EN 1359\n"
                                     "traceability_bell = gravimetry, NMI-2231\ntraceability_bell_date = 2026-03-14\n"
                                     "traceability_temperature = RT-4\ntraceability_temperature_date = 2026-05-02\n"
                                     "traceability_pressure = DW-1\ntraceability_pressure_date = 2026-06-30\n"
                                     "authorised_by = A. Ferrer\nauthorised_function = Head of laboratory\n";
    // This load sees only the second file, which replaced the first. Commas, points and blanks
    // inside a value have to survive, as in "class 1.5, EN 1359".
    const certificate::CertificateSettings t = loadInstallation().certificate;
    EXPECT_EQ(t.customerName, "City Gas");
    EXPECT_EQ(t.customerAddress, "2 Main Road");
    EXPECT_EQ(t.method, "PT-07 after EN 1359");
    EXPECT_EQ(t.limitsFrom, "class 1.5, EN 1359");
    // The extra parentheses keep the comma between the braces from splitting the macro's argument
    // in two.
    EXPECT_TRUE((t.bell == certificate::Traceability{"gravimetry, NMI-2231", "2026-03-14"}));
    EXPECT_TRUE((t.temperatureSensors == certificate::Traceability{"RT-4", "2026-05-02"}));
    EXPECT_TRUE((t.pressureSensors == certificate::Traceability{"DW-1", "2026-06-30"}));
    EXPECT_EQ(t.authorisedBy, "A. Ferrer");
    EXPECT_EQ(t.authorisedFunction, "Head of laboratory");
}

// With the variable allowed, its key replaces the file's, while the other settings still come from
// the file.
TEST(Installation, EnvironmentOverridesTheAccessKey) {
    BenchFolder folder;
    // For a folder, too, the blank and the comment after the value are cut off, leaving "RESULTS".
    std::ofstream("GASBENCH.CFG") << "access_key = Z\ntests_dir = RESULTS # on the second disk\n"
                                     "access_key_from_environment = 1\n";
    ::setenv("GASBENCH_ACCESS_KEY", "7", 1);
    // Loaded into a variable so that the environment can be cleared before the checks and does not
    // reach later tests.
    Installation inst = loadInstallation();
    ::unsetenv("GASBENCH_ACCESS_KEY");
    EXPECT_EQ(inst.accessKey.key, "7");
    EXPECT_EQ(inst.testsFolder, "RESULTS");
}

// Whoever starts the program does not choose the key unless the
// installation allows it: the variable is not even checked then.
TEST(Installation, EnvironmentKeyOnlyWhereTheInstallationAllowsIt) {
    // The permission counts wherever it stands, before or after access_key. Where it is 0 or
    // absent, even an empty variable is ignored, though with permission it would refuse the start.
    // Permission without a variable leaves the file's key in force.
    const struct {
        const char* file;
        // nullptr leaves the variable unset, whereas "" sets it to an empty text; the two are
        // different cases.
        const char* environment;
        std::string key;
    } cases[] = {
        {"access_key = Z\n", "7", "Z"},
        {"access_key = Z\naccess_key_from_environment = 0\n", "7", "Z"},
        {"access_key = Z\naccess_key_from_environment = 0\n", "", "Z"},
        {nullptr, "7", std::string(1, defaultAccessKey)},
        {"access_key_from_environment = 1\naccess_key = Z\n", "7", "7"},
        {"access_key_from_environment = 1\naccess_key = Z\n", "7a", "7a"},
        {"access_key = Z\naccess_key_from_environment = 1\n", nullptr, "Z"},
    };
    for (const auto& c : cases) {
        // The null pointers are replaced by words first, because a std::string cannot be built
        // from nullptr.
        SCOPED_TRACE(std::string(c.file ? c.file : "(no file)") + " / " + (c.environment ? c.environment : "(not set)"));
        BenchFolder folder;
        if (c.file) std::ofstream("GASBENCH.CFG") << c.file;
        if (c.environment) ::setenv("GASBENCH_ACCESS_KEY", c.environment, 1);
        const Installation inst = loadInstallation();
        ::unsetenv("GASBENCH_ACCESS_KEY");
        // Checked together with the length, which has to follow the key that won: "7a" gives 2,
        // not the 1 of the file's Z.
        EXPECT_EQ(inst.accessKey.key, c.key);
        EXPECT_EQ(inst.accessKey.length, c.key.size());
    }
}

// What the program cannot use refuses the start with one line naming the
// file, the line and what is wrong, never the text given for the key; above
// all an access key that would otherwise fall back to the default.
TEST(Installation, SettingsThatCannotBeUsedRefuseTheStart) {
    struct Case {
        const char* file;
        const char* environment;  // GASBENCH_ACCESS_KEY, nullptr: not set
        int code;
        // Compared in full, so a change of wording in the loader has to be made here too. It also
        // shows that a refused key is described by its length and not repeated.
        const char* message;
    } cases[] = {
        {"access_key = 12345678901234567\n", nullptr, 78, "GASBENCH.CFG line 1: access_key takes 1 to 16 characters (it has 17)"},
        {"# the key\naccess_key =\n", nullptr, 78, "GASBENCH.CFG line 2: access_key takes 1 to 16 characters (it is empty)"},
        {"access_key = Z\x01\n", nullptr, 78, "GASBENCH.CFG line 1: access_key takes printable characters only"},
        {"access_key = Z\naccess_key_from_environment = 1\n", "12345678901234567", 78, "GASBENCH_ACCESS_KEY takes 1 to 16 characters (it has 17)"},
        {"access_key = Z\naccess_key_from_environment = 1\n", "", 78, "GASBENCH_ACCESS_KEY takes 1 to 16 characters (it is empty)"},
        {"access_key_hash = Z\n", nullptr, 78, "GASBENCH.CFG line 1: access_key_hash takes the line that gasbench access-key hash prints (scrypt$...)"},
        {"access_key_hash = scrypt$4294967296$8$1$00$0000000000000000000000000000000000000000000000000000000000000000\n", nullptr, 78,
         "GASBENCH.CFG line 1: access_key_hash takes the line that gasbench access-key hash prints (scrypt$...)"},
        {"access_key_length = 0\n", nullptr, 78, "GASBENCH.CFG line 1: access_key_length takes a whole number from 1 to 16"},
        {"access_key_length = 17\n", nullptr, 78, "GASBENCH.CFG line 1: access_key_length takes a whole number from 1 to 16"},
        {"access_key_length = 4\n", nullptr, 78, "GASBENCH.CFG: access_key_length goes with access_key_hash"},
        {"access_key_from_environment = yes\n", nullptr, 78, "GASBENCH.CFG line 1: access_key_from_environment takes 0 or 1"},
        {"acces_key = Z\n", nullptr, 78, "GASBENCH.CFG line 1: acces_key: no such setting"},
        {"tests_dir = RESULTS\naccess_key Z\n", nullptr, 78, "GASBENCH.CFG line 2: not a \"key = value\" line"},
        {"tests_dir =\n", nullptr, 78, "GASBENCH.CFG line 1: tests_dir takes a folder (it is empty)"},
        {"results_db =\n", nullptr, 78,
         "GASBENCH.CFG line 1: results_db takes a file or a postgresql:// connection string (it is empty)"},
        {"bench_id =\n", nullptr, 78, "GASBENCH.CFG line 1: bench_id takes a name (it is empty)"},
        {"results_db_plain_host = 10.0.0.7,,db\n", nullptr, 78,
         "GASBENCH.CFG line 1: results_db_plain_host takes host names separated by commas"},
        {"results_db_plain_host = /var/run/postgresql\n", nullptr, 78,
         "GASBENCH.CFG line 1: results_db_plain_host takes host names separated by commas"},
        {"certificate = yes\n", nullptr, 78, "GASBENCH.CFG line 1: certificate takes 1 (write it at F6) or 0"},
        {"decision_rule = strict\n", nullptr, 78, "GASBENCH.CFG line 1: decision_rule takes simple or guarded"},
        {"u_temperature = -0.1\n", nullptr, 78, "GASBENCH.CFG line 1: u_temperature takes a number of 0 or more"},
        {"u_bell_volume = 0,05\n", nullptr, 78, "GASBENCH.CFG line 1: u_bell_volume takes a number of 0 or more"},
        {"traceability_bell_date = 14/03/2026\n", nullptr, 78,
         "GASBENCH.CFG line 1: traceability_bell_date takes a date as YYYY-MM-DD (14/03/2026 is none)"},
        {"traceability_pressure_date = 2025-02-29\n", nullptr, 78,
         "GASBENCH.CFG line 1: traceability_pressure_date takes a date as YYYY-MM-DD (2025-02-29 is none)"},
        {"terminal_without_dsr = yes\n", nullptr, 78, "GASBENCH.CFG line 1: terminal_without_dsr takes 0 or 1"},
        {"opener = xdg-open\n", nullptr, 78, "GASBENCH.CFG line 1: opener takes an absolute path (it is not one)"},
        {"opener = ./bin/open\n", nullptr, 78, "GASBENCH.CFG line 1: opener takes an absolute path (it is not one)"},
        {"operator =\n", nullptr, 78, "GASBENCH.CFG line 1: operator takes a user name (it is empty)"},
        {"file_mode = 0666\n", nullptr, 78,
         "GASBENCH.CFG line 1: file_mode takes an octal mode with read and write for the owner and no write for others (0640, 0660)"},
        {"file_mode = 640x\n", nullptr, 78,
         "GASBENCH.CFG line 1: file_mode takes an octal mode with read and write for the owner and no write for others (0640, 0660)"},
        {"repetitions = 0\n", nullptr, 78, "GASBENCH.CFG line 1: repetitions takes a whole number from 1 to 5"},
        {"repetitions = 6\n", nullptr, 78, "GASBENCH.CFG line 1: repetitions takes a whole number from 1 to 5"},
        {"repetitions = 2.5\n", nullptr, 78, "GASBENCH.CFG line 1: repetitions takes a whole number from 1 to 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(no file)") + " / " + (c.environment ? c.environment : "(not set)"));
        BenchFolder folder;
        if (c.file) std::ofstream("GASBENCH.CFG") << c.file;
        if (c.environment) ::setenv("GASBENCH_ACCESS_KEY", c.environment, 1);
        // Holds a copy of the exception, so that the checks can wait until the variable is
        // cleared. An ASSERT that failed before that would leave the test at once with the
        // variable still set.
        std::optional<platform::StartRefused> refused;
        try {
            loadInstallation();
        } catch (const platform::StartRefused& r) {
            refused = r;
        }
        ::unsetenv("GASBENCH_ACCESS_KEY");
        // Has to stop here, since refused is dereferenced below; the remaining cases are then not
        // run, and the trace names the one that was taken.
        ASSERT_TRUE(refused) << "taken";
        EXPECT_EQ(refused->exitCode, c.code);
        EXPECT_EQ(refused->message, c.message);
    }
}

// A settings file that exists but cannot be read is not the same as no file: treating it as absent
// would bring back the default access key unnoticed.
TEST(Installation, SettingsFileThatCannotBeReadRefusesTheStart) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    BenchFolder folder;
    // A directory under the file's name gives a read error that does not depend on the permissions
    // of the user running the tests.
    std::filesystem::create_directory("GASBENCH.CFG");
    try {
        loadInstallation();
        ADD_FAILURE() << "taken";
    } catch (const platform::StartRefused& refused) {
        // 66 sets an unreadable file apart from an unusable setting, which gives 78.
        EXPECT_EQ(refused.exitCode, 66);
        // The part after the colon is the system's own text for the error, so no line number
        // appears.
        EXPECT_EQ(refused.message, "GASBENCH.CFG: Is a directory");
    }
}
