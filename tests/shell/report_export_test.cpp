// The report export of F6: TEMP.DCE byte for byte, the report document
// handed to the desktop's opener as its one argument with the terminal given
// to it meanwhile, and the cases where no report is made.
#include "shell/report_export.h"

#include "platform/child_program.h"
#include "platform/console.h"
#include "platform/whole_file.h"
#include "shell/screen_timeline.h"
#include "support/bench_folder.h"
#include "support/sim_platform.h"
#include "support/test_series.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::int64_t us(double seconds) { return static_cast<std::int64_t>(seconds * 1e6); }

std::string fileText(const std::string& path) {
    FileBytes b = readBytes(path);
    return std::string(b.begin(), b.end());
}

// A stub opener, set as the installation's opener: it writes its arguments,
// one a line, into OPENER.LOG of the bench folder, then what it was given
// (`report` lines of shell) into OPENER.ENV, and ends with the given exit
// code. The tests run as root, so the opener runs as an unused user (as for
// an operator), who owns the bench folder meanwhile.
struct StubOpener {
    fs::path folder;
    explicit StubOpener(const fs::path& benchFolder, int exitCode = 0, bool installed = true,
                        const std::string& report = "")
        : folder(benchFolder / "opener") {
        fs::create_directory(folder);
        if (installed) {
            std::ofstream(folder / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                               << (benchFolder / "OPENER.LOG").string() << "'\n"
                                               << (report.empty() ? "" : "{\n" + report + "\n} > '" +
                                                                             (benchFolder / "OPENER.ENV").string() + "'\n")
                                               << "exit " << exitCode << "\n";
            fs::permissions(folder / "xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
        }
        platform::current().reportOpener = (folder / "xdg-open").string();
        platform::ChildUser user;
        user.known = true;
        user.uid = unusedUserId();
        user.gid = static_cast<gid_t>(user.uid);
        user.groups = {user.gid};
        platform::setChildUser(user);
        giveToUnprivilegedUser(benchFolder);
    }
    ~StubOpener() {
        platform::current().reportOpener = platform::Platform{}.reportOpener;
        platform::setChildUser({});
    }
};

// A front end that notes what the screen showed each time it was brought up
// to date before the opener ran, and whether the terminal was ever handed
// over (it must not be: the opener gets /dev/null, the screen stays).
struct RecordingFrontEnd : platform::HeadlessFrontEnd {
    std::vector<std::string> calls;
    void present() override {
        HeadlessFrontEnd::present();
        if (!fs::exists("OPENER.LOG")) shownBeforeTheOpener = platform::screenText(29, 12, 22);
    }
    void suspend() override { calls.push_back("suspend"); }
    void resume() override { calls.push_back("resume"); }
    std::string shownBeforeTheOpener;
};

std::vector<std::uint8_t> screenBytes() {
    const auto& v = platform::video().bytes;
    return {v.begin(), v.end()};
}

struct ExportBench {
    BenchFolder folder;
    SimPlatform sim{600};
    RecordingFrontEnd frontEnd;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;
    ExportBench() {
        platform::Platform p = platform::current();
        p.frontEnd = &frontEnd;
        platform::install(p);
        fillTestSeries(bench, 3);
    }
};

const char* const afterStartUp =
    "                G4;             BK-G4;            ELSTER;          12345678;       GAS NATURAL;               1.2;"
    "               0.5;;;;;;;;;;\r\n"
    "   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;            123456;"
    "            999999;;;;;;;;;;\r\n"
    "                  ;                  ;                  ;                  ;                  ;                  ;"
    "                  ;;;;;;;;;;\r\n";

const char* const firstOnly =
    "                G4;             BK-G4;            ELSTER;          12345678;       GAS NATURAL;               1.2;"
    "               0.5;     2500.50;    1.23;    1.50;;;;;;;\r\n"
    "   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;            123456;"
    "            999999;     2500.50;   -0.46;    2.25;;;;;;;\r\n"
    "                  ;                  ;                  ;                  ;                  ;                  ;"
    "                  ;     2500.50;123456.79;    3.00;;;;;;;\r\n";

const char* const allDone =
    "                G4;             BK-G4;            ELSTER;          12345678;       GAS NATURAL;               1.2;"
    "               0.5;     2500.50;    1.23;    1.50;      500.25;   -2.50;    0.12;       40.00;   -0.00;    0.01;\r\n"
    "   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;   ABCDEFGHIJKLMNO;            123456;"
    "            999999;     2500.50;   -0.46;    2.25;      500.25;    0.00;    0.34;       40.00;   10.00;    0.02;\r\n"
    "                  ;                  ;                  ;                  ;                  ;                  ;"
    "                  ;     2500.50;123456.79;    3.00;      500.25;    3.14;    0.56;       40.00;  -10.00;    0.03;\r\n";

}  // namespace

TEST(ReportExport, TempDceByteForByte) {
    struct Case {
        int testsDone;
        const char* expected;
    } cases[] = {{0, afterStartUp}, {1, firstOnly}, {3, allDone}};
    for (const Case& c : cases) {
        ExportBench b;
        fillTestSeries(b.bench, c.testsDone);
        std::ofstream("TEMP.DCE") << "the previous export, longer than this one will be ...........................";
        EXPECT_TRUE(exportReport(b.bench));
        EXPECT_EQ(fileText("TEMP.DCE"), c.expected) << c.testsDone << " tests done";
    }
}

TEST(ReportExport, AFlowOf2500Point5TakesTwelveCharacters) {
    ExportBench b;
    fillTestSeries(b.bench, 1);
    exportReport(b.bench);
    const std::string text = fileText("TEMP.DCE");
    EXPECT_EQ(text.substr(7 * 19, 13), "     2500.50;");
}

TEST(ReportExport, TheOpenerGetsTheDocumentAsItsOneArgumentWhileALineSaysSo) {
    for (const char* document : {"protocolo.xls", "report; $(touch HACKED) `touch HACKED`.xls", "-n.xls"}) {
        ExportBench b;
        StubOpener opener(b.folder.path);
        std::ofstream(document) << "sheet";
        platform::current().reportDocument = document;
        const std::vector<std::uint8_t> before = screenBytes();
        b.sim.type("x" + platform::keys::f(4));  // typed while the opener runs
        EXPECT_TRUE(exportReport(b.bench));
        EXPECT_EQ(fileText("OPENER.LOG"), (b.folder.path / document).string() + "\n") << document;
        EXPECT_FALSE(fs::exists("HACKED"));
        EXPECT_TRUE(b.frontEnd.calls.empty()) << "the terminal was handed over";
        EXPECT_EQ(b.frontEnd.shownBeforeTheOpener, "OPENING THE REPORT ...");
        EXPECT_EQ(screenBytes(), before) << "the screen under the line is back";
        EXPECT_FALSE(platform::keyWaiting()) << "keys typed meanwhile are dropped";
        EXPECT_EQ(fileText("TEMP.DCE"), allDone);  // written before the opener starts
    }
    platform::current().reportDocument = "protocolo.xls";
}

// The opener gets nothing of the bench program but the document: no
// descriptor beyond the terminal's three (not the signal pipe, not a file
// left open without close-on-exec), no keyboard, the desktop's variables and
// a fixed PATH (not the access key, not the database password), a process
// group of its own, and an unprivileged user.
TEST(ReportExport, TheOpenerRunsAloneWithASmallEnvironmentAndNotAsRoot) {
    ExportBench b;
    StubOpener opener(b.folder.path, 0, true,
                      "id -u\n"
                      "for f in /proc/$$/fd/*; do echo \"fd $(readlink $f)\"; done\n"
                      "echo \"stdin $(readlink /proc/$$/fd/0)\"\n"
                      "echo \"group $(cut -d' ' -f5 /proc/$$/stat)\"\n"
                      "env");
    std::ofstream("protocolo.xls") << "sheet";
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    const int leakedFile = ::open("LEAKED", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leakedFile, 0);
    std::vector<std::string> pipeNames;
    for (int fd : {leaked[0], leaked[1], platform::signalWakeFd()}) {
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) pipeNames.push_back("pipe:[" + std::to_string(st.st_ino) + "]");
    }
    struct Variable {
        const char* name;
        const char* value;
        bool passed;
    } variables[] = {{"GASBENCH_ACCESS_KEY", "Q", false}, {"PGPASSWORD", "secret", false},
                     {"LD_PRELOAD", "/tmp/x.so", false}, {"DISPLAY", ":7", true},
                     {"LANG", "C.UTF-8", true},          {"XDG_CURRENT_DESKTOP", "BENCH", true}};
    for (const Variable& v : variables) ::setenv(v.name, v.value, 1);
    const std::string savedPath = std::getenv("PATH");
    ::setenv("PATH", (b.folder.path.string() + ":").c_str(), 1);
    exportReport(b.bench);
    ::setenv("PATH", savedPath.c_str(), 1);
    for (const Variable& v : variables)
        if (std::string(v.name) != "LANG") ::unsetenv(v.name);
    ::close(leaked[0]);
    ::close(leaked[1]);
    ::close(leakedFile);

    const std::string report = fileText("OPENER.ENV");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.substr(0, report.find('\n')), std::to_string(unusedUserId()));
    // By what each descriptor is: the shell's own (its glob, its output) come and go.
    EXPECT_EQ(report.find("LEAKED\n"), std::string::npos) << report;
    for (const std::string& pipe : pipeNames) EXPECT_EQ(report.find(pipe), std::string::npos) << pipe << "\n" << report;
    EXPECT_NE(report.find("stdin /dev/null\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("group " + std::to_string(::getpgrp()) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nPATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos) << report;
    for (const Variable& v : variables)
        EXPECT_EQ(report.find(std::string("\n") + v.name + "=" + v.value + "\n") != std::string::npos, v.passed)
            << v.name << "\n" << report;
}

// The opener is the installation's, by its absolute path: an xdg-open
// planted in the bench folder is not run, whatever PATH holds. As root
// without an operator or a sudo caller, no opener runs at all.
TEST(ReportExport, NoOpenerFromPathAndNoneAsRootWithoutAUser) {
    struct Case {
        const char* what;
        const char* opener;  // empty: the stub
        bool user, runs;
    } cases[] = {{"a name on PATH", "xdg-open", true, false},
                 {"the installation's", "", true, true},
                 {"no user to run it as", "", false, ::geteuid() != 0}};
    for (const Case& c : cases) {
        ExportBench b;
        StubOpener opener(b.folder.path);
        if (*c.opener) platform::current().reportOpener = c.opener;
        if (!c.user) platform::setChildUser({});
        std::ofstream("protocolo.xls") << "sheet";
        std::ofstream("xdg-open") << "#!/bin/sh\ntouch PLANTED\n";
        fs::permissions("xdg-open", fs::perms::all);
        const std::string savedPath = std::getenv("PATH");
        ::setenv("PATH", "/usr/bin:/bin:", 1);
        exportReport(b.bench);
        ::setenv("PATH", savedPath.c_str(), 1);
        EXPECT_FALSE(fs::exists("PLANTED")) << c.what;
        EXPECT_EQ(fs::exists("OPENER.LOG"), c.runs) << c.what;
    }
}

TEST(ReportExport, NoDocumentNoOpenerOrAFailingOpenerReportNothing) {
    struct Case {
        const char* what;
        bool document, opener;
        int exitCode;
    } cases[] = {{"no document", false, true, 0}, {"no opener", true, false, 0}, {"failing opener", true, true, 4}};
    for (const Case& c : cases) {
        ExportBench b;
        StubOpener opener(b.folder.path, c.exitCode, c.opener);
        if (c.document) std::ofstream("protocolo.xls") << "sheet";
        const std::vector<std::uint8_t> before(platform::video().bytes.begin(), platform::video().bytes.end());
        EXPECT_TRUE(exportReport(b.bench)) << c.what;
        EXPECT_EQ(fileText("TEMP.DCE"), allDone) << c.what;
        EXPECT_EQ(fs::exists("OPENER.LOG"), c.document && c.opener) << c.what;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video().bytes.begin())) << c.what;
        EXPECT_TRUE(b.sim.speaker.tones.empty()) << c.what;
        if (!c.document) {
            EXPECT_TRUE(b.frontEnd.calls.empty());
        }
    }
}

// TEMP.DCE that cannot be written: the warning box names it and the system's
// reason, no part of it is left for the spreadsheet, the opener is not started.
TEST(ReportExport, TempDceNotWrittenIsToldAndLeavesNoFile) {
    struct Case {
        const char* what;
        const char* reason;
    } cases[] = {{"a folder in its place", "Is a directory"}, {"a file size limit", "File too large"}};
    for (const Case& c : cases) {
        ExportBench b;
        StubOpener opener(b.folder.path);
        std::ofstream("protocolo.xls") << "sheet";
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const bool sizeLimit = std::string(c.what) == "a file size limit";
        if (sizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);  // as the program has it from its start
            rlimit small = saved;
            small.rlim_cur = 100;  // TEMP.DCE is created, then its writing fails
            ::setrlimit(RLIMIT_FSIZE, &small);
        } else {
            fs::create_directory("TEMP.DCE");
        }
        std::string file, reason, prompt;
        ScreenTimeline timeline(b.sim.clock);
        timeline.at(us(1), [&] {
            file = textAt(13, 12, 8);
            reason = textAt(13, 13, static_cast<int>(std::string(c.reason).size()));
            prompt = textAt(13, 16, 11);
        });
        b.sim.keyboard.type("x", us(2));
        const bool exported = exportReport(b.bench);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(exported) << c.what;
        EXPECT_EQ(file, "TEMP.DCE") << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_EQ(prompt, "PRESS A KEY") << c.what;
        EXPECT_EQ(fs::is_regular_file("TEMP.DCE"), false) << c.what;
        EXPECT_FALSE(fs::exists("OPENER.LOG")) << c.what;
        EXPECT_GE(b.sim.seconds(), 2.0);
    }
}
