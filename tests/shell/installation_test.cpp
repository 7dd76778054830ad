// The installation settings in GASBENCH.CFG: the access key above all, which
// must never fall back to the default unnoticed.
#include "shell/installation.h"

#include "platform/start_refusal.h"

#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

TEST(Installation, AccessKeyFromTheSettingsFile) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    struct Case {
        const char* what;
        const char* file;
        char key;
    } cases[] = {
        {"no file: the default", nullptr, defaultAccessKey},
        {"plain line", "access_key = Z\n", 'Z'},
        {"without blanks", "access_key=Z\n", 'Z'},
        {"a comment after the value", "access_key = Z   # the supervisor's key\n", 'Z'},
        {"the key may be the hash sign", "access_key = #\n", '#'},
        {"a commented-out line", "# access_key = Z\n", defaultAccessKey},
        {"an indented comment and blank lines", "\n   # access_key = Z\n\n", defaultAccessKey},
        {"Windows line ends", "access_key = Z\r\n", 'Z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BenchFolder folder;
        if (c.file) std::ofstream("GASBENCH.CFG") << c.file;
        EXPECT_EQ(loadInstallation().accessKey, c.key);
    }
}

TEST(Installation, ResultsDatabaseAndBenchName) {
    BenchFolder folder;
    EXPECT_EQ(loadInstallation().resultsDb, "RESULTS.DB");
    EXPECT_EQ(loadInstallation().benchId, "");  // the host name, at start-up
    std::ofstream("GASBENCH.CFG") << "results_db = postgresql://lab@server/results?sslmode=require\nbench_id = BANCO-2\n";
    Installation inst = loadInstallation();
    EXPECT_EQ(inst.resultsDb, "postgresql://lab@server/results?sslmode=require");
    EXPECT_EQ(inst.benchId, "BANCO-2");
}

TEST(Installation, EnvironmentOverridesTheAccessKey) {
    BenchFolder folder;
    std::ofstream("GASBENCH.CFG") << "access_key = Z\ntests_dir = RESULTS # on the second disk\n";
    ::setenv("GASBENCH_ACCESS_KEY", "7", 1);
    Installation inst = loadInstallation();
    ::unsetenv("GASBENCH_ACCESS_KEY");
    EXPECT_EQ(inst.accessKey, '7');
    EXPECT_EQ(inst.testsFolder, "RESULTS");
}

// What the program cannot use refuses the start with one line naming the
// file, the line and what is wrong, never the text given for the key; above
// all an access key that would otherwise fall back to the default.
TEST(Installation, SettingsThatCannotBeUsedRefuseTheStart) {
    struct Case {
        const char* file;
        const char* environment;  // GASBENCH_ACCESS_KEY, nullptr: not set
        int code;
        const char* message;
    } cases[] = {
        {"access_key = ZZ\n", nullptr, 78, "GASBENCH.CFG line 1: access_key takes exactly one character (it has 2)"},
        {"# the key\naccess_key =\n", nullptr, 78, "GASBENCH.CFG line 2: access_key takes exactly one character (it is empty)"},
        {"access_key = Z\n", "ZZ", 78, "GASBENCH_ACCESS_KEY takes exactly one character (it has 2)"},
        {"access_key = Z\n", "", 78, "GASBENCH_ACCESS_KEY takes exactly one character (it is empty)"},
        {nullptr, "ZZ", 78, "GASBENCH_ACCESS_KEY takes exactly one character (it has 2)"},
        {"acces_key = Z\n", nullptr, 78, "GASBENCH.CFG line 1: acces_key: no such setting"},
        {"tests_dir = RESULTS\naccess_key Z\n", nullptr, 78, "GASBENCH.CFG line 2: not a \"key = value\" line"},
        {"tests_dir =\n", nullptr, 78, "GASBENCH.CFG line 1: tests_dir takes a folder (it is empty)"},
        {"results_db =\n", nullptr, 78,
         "GASBENCH.CFG line 1: results_db takes a file or a postgresql:// connection string (it is empty)"},
        {"bench_id =\n", nullptr, 78, "GASBENCH.CFG line 1: bench_id takes a name (it is empty)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(no file)") + " / " + (c.environment ? c.environment : "(not set)"));
        BenchFolder folder;
        if (c.file) std::ofstream("GASBENCH.CFG") << c.file;
        if (c.environment) ::setenv("GASBENCH_ACCESS_KEY", c.environment, 1);
        std::optional<platform::StartRefused> refused;
        try {
            loadInstallation();
        } catch (const platform::StartRefused& r) {
            refused = r;
        }
        ::unsetenv("GASBENCH_ACCESS_KEY");
        ASSERT_TRUE(refused) << "taken";
        EXPECT_EQ(refused->exitCode, c.code);
        EXPECT_EQ(refused->message, c.message);
    }
}

TEST(Installation, SettingsFileThatCannotBeReadRefusesTheStart) {
    ::unsetenv("GASBENCH_ACCESS_KEY");
    BenchFolder folder;
    std::filesystem::create_directory("GASBENCH.CFG");
    try {
        loadInstallation();
        ADD_FAILURE() << "taken";
    } catch (const platform::StartRefused& refused) {
        EXPECT_EQ(refused.exitCode, 66);
        EXPECT_EQ(refused.message, "GASBENCH.CFG: Is a directory");
    }
}
