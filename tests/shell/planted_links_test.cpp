// A bench folder that a group shares: a member plants a symbolic link at the
// name of a file the program writes (or at the old name of a temporary file),
// leading to a file he may not write himself. Whatever the program does at
// that name, run as root, the file the link leads to keeps its bytes, its
// owner and its mode.
#include "certificate/certificate_pdf.h"
#include "measurement/meter_conditions.h"
#include "platform/runtime_error.h"
#include "platform/whole_file.h"
#include "records/result_files.h"
#include "results/bench_key.h"
#include "results/results_backend.h"
#include "shell/report_export.h"
#include "sim/bench_model.h"
#include "state/settings_files.h"
#include "support/bench_folder.h"
#include "support/sim_platform.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& path) {
    FileBytes b = readBytes(path.string());
    return std::string(b.begin(), b.end());
}

// What an operation did, as one line the table can compare.
std::string outcomeOf(const std::function<std::string()>& operation) {
    try {
        return operation();
    } catch (const platform::RunTimeError& e) {
        return "run-time error " + std::to_string(e.code) + " " + e.operation + " " + e.file;
    } catch (const std::runtime_error&) {
        return "refused";
    }
}

void putInstalledSettings() {
    for (const char* name : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"})
        fs::copy_file(fs::path(GASBENCH_SOURCE_DIR) / "data" / name, name, fs::copy_options::overwrite_existing);
}

struct Case {
    const char* name;  // where the link is planted, in the bench folder
    std::function<std::string()> operation;
    std::string outcome;
    bool linkReplaced;  // a file of the program's own stands at the name afterwards
};

TEST(PlantedLinks, AreNeverFollowedToAnotherFile) {
    BenchFolder folder;
    SimPlatform sim;
    const Case cases[] = {
        {"DATOS.DAT",
         [] {
             MetersData m;
             loadMetersData(m);
             return std::string("loaded");
         },
         "run-time error 13 open DATOS.DAT", false},
        {"DATOS.DAT",
         [] {
             saveMetersData(MetersData{});
             return std::string("saved");
         },
         "run-time error 13 open DATOS.DAT", false},
        {"DATOS.TMP",  // the temporary file's name of earlier versions
         [] {
             saveMetersData(MetersData{});
             return std::string("saved");
         },
         "saved", false},
        {"TEMP.DCE",
         [&] {
             BenchState bench;
             return std::string(exportReport(bench, "") ? "written" : "not written");
         },
         "written", true},
        {"MANUAL.TXT",
         [] {
             LogFile log;
             createLog(log, "MANUAL.TXT");
             writeLogLine(log, "ENSAYO:= ", 1LL);
             closeLog(log);
             return std::string("logged");
         },
         "logged", true},
        {"AUTOMATI.TXT",
         [] {
             LogFile log;
             createLog(log, "AUTOMATI.TXT");
             writeLogLine(log, "ENSAYO:= ", 2LL);
             closeLog(log);
             return std::string("logged");
         },
         "logged", true},
        {"TRACE.TXT",  // --trace TRACE.TXT (refused at the start; the model writes nothing there)
         [] {
             sim::SimSettings s;
             s.traceFile = "TRACE.TXT";
             sim::BenchModel model(s);
             model.logEvent("valve V2 open");
             return std::string("traced");
         },
         "traced", false},
        {"TESTS/25122600.DCE",
         [&] {
             const int error = platform::writeWholeFile(resultFilePath("25122600"), "1;2;3\r\n",
                                                        platform::FileCreation::mustBeNew);
             return "error " + std::to_string(error);
         },
         "error " + std::to_string(EEXIST), false},
        {"TESTS/25122600.pdf",
         [] {
             std::string problem;
             const bool written = certificate::writeCertificatePdf(std::vector<certificate::CertificatePage>(1),
                                                                   certificate::CertificateSettings{},
                                                                   "TESTS/25122600.pdf", problem);
             return std::string(written ? "written" : "not written: " + problem);
         },
         "written", true},
        {"RESULTS.DB",
         [] {
             results::openResultsDatabase("RESULTS.DB", true);
             return std::string("opened");
         },
         "refused", false},
        {"RESULTS.DB-shm",  // SQLite's own file beside the database
         [] {
             results::openResultsDatabase("RESULTS.DB", true);
             return std::string("opened");
         },
         "refused", false},
        {"BENCH.KEY",
         [] {
             results::benchKeyIn("BENCH.KEY");
             return std::string("read");
         },
         "refused", false},
    };
    const fs::path victim = folder.path / "elsewhere" / "root-only";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("TESTS");
        fs::create_directories("TESTS");
        fs::remove_all("elsewhere");
        fs::create_directory("elsewhere");
        putInstalledSettings();
        std::ofstream(victim) << "the file the link leads to\n";
        ::chmod(victim.c_str(), 0600);
        struct stat before {};
        ASSERT_EQ(::stat(victim.c_str(), &before), 0);
        fs::remove(c.name);
        fs::create_symlink(victim, c.name);
        giveToUnprivilegedUser(c.name);  // the link is the group member's

        EXPECT_EQ(outcomeOf(c.operation), c.outcome);

        EXPECT_EQ(fileText(victim), "the file the link leads to\n");
        struct stat after {};
        ASSERT_EQ(::stat(victim.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(fs::is_symlink(c.name), !c.linkReplaced);
        if (c.linkReplaced) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.name)));
        }
        EXPECT_EQ(temporariesLeftIn("."), c.name == std::string("DATOS.TMP") ? "DATOS.TMP " : "");
        EXPECT_EQ(temporariesLeftIn("TESTS"), "");
        fs::remove(c.name);
    }
}

// The result folder that is a link (TESTS) is followed only where the link
// is the program's own user's or root's: a member's TESTS leading into
// another folder gets neither certificates nor result files there.
TEST(PlantedLinks, TheResultFolderIsFollowedOnlyWhenTheLinkIsOfItsOwnUserOrRoot) {
    BenchFolder folder;
    SimPlatform sim;
    for (const bool ofAnother : {true, false}) {
        SCOPED_TRACE(ofAnother ? "a member's link" : "root's link");
        if (ofAnother && ::geteuid() != 0) continue;
        fs::remove_all("elsewhere");
        fs::remove("TESTS");
        fs::create_directory("elsewhere");
        fs::create_directory_symlink(folder.path / "elsewhere", "TESTS");
        if (ofAnother) giveToUnprivilegedUser("TESTS");
        std::string problem;
        const bool pdf = certificate::writeCertificatePdf(std::vector<certificate::CertificatePage>(1),
                                                          certificate::CertificateSettings{}, "TESTS/25122600.pdf",
                                                          problem);
        const int dce = platform::writeWholeFile(resultFilePath("25122600"), "1;2;3\r\n",
                                                 platform::FileCreation::mustBeNew);
        EXPECT_EQ(pdf, !ofAnother) << problem;
        EXPECT_EQ(dce, ofAnother ? EACCES : 0);
        EXPECT_EQ(fs::is_empty("elsewhere"), ofAnother);
    }
}

// A settings file that is a link is followed where the link and the file it
// leads to are the program's own user's or root's, and refused otherwise with
// one line that says so.
TEST(PlantedLinks, ASettingsFileIsReadThroughALinkOnlyOfItsOwnUserOrRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    struct LinkCase {
        const char* what;
        bool linkOfAnother, targetOfAnother;
        std::string outcome;
    } cases[] = {
        {"link and file root's", false, false, "loaded"},
        {"the link another user's", true, false, "13 open DATOS.DAT: a symbolic link of another user (uid N)"},
        {"the file another user's", false, true,
         "13 open DATOS.DAT: a symbolic link to a file of another user (uid N)"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        BenchFolder folder;
        fs::create_directory("shared");
        fs::copy_file(fs::path(GASBENCH_SOURCE_DIR) / "data" / "DATOS.DAT", "shared/DATOS.DAT");
        fs::create_symlink("shared/DATOS.DAT", "DATOS.DAT");
        if (c.linkOfAnother) giveToUnprivilegedUser("DATOS.DAT");
        if (c.targetOfAnother) giveToUnprivilegedUser("shared/DATOS.DAT");
        std::string outcome;
        try {
            MetersData m;
            loadMetersData(m);
            outcome = "loaded";
        } catch (const platform::RunTimeError& e) {
            outcome = std::to_string(e.code) + " " + e.operation + " " + e.file + ": " + e.why();
            const std::string uid = "uid " + std::to_string(unusedUserId());
            if (const std::size_t at = outcome.find(uid); at != std::string::npos) outcome.replace(at, uid.size(), "uid N");
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

}  // namespace
