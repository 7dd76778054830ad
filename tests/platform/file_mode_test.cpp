// One mode for every file the program creates, from the installation,
// whatever umask it was started with (000 here, which gave world-writable
// logs and certificates): through the program's own whole-file writer (result
// files, TEMP.DCE), stdio (the logs, TEMP.TXT, the trace), SQLite (the
// results database, the outbox) and Cairo (the certificate).
#include "platform/file_mode.h"
#include "platform/whole_file.h"
#include "sim/bench_model.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {
unsigned modeOf(const char* name) {
    struct stat st {};
    return ::stat(name, &st) == 0 ? st.st_mode & 07777 : 01000;
}
}  // namespace

TEST(FileMode, EveryCreatedFileTakesTheInstallationsMode) {
    const mode_t saved = ::umask(0);
    for (unsigned mode : {0640u, 0660u, 0600u}) {
        BenchFolder folder;
        ::umask(0);
        platform::applyFileMode(mode);
        EXPECT_EQ(platform::writeWholeFile("TEMP.DCE", "x", platform::FileCreation::replace), 0);
        if (std::FILE* log = std::fopen("MANUAL.TXT", "wbe")) std::fclose(log);
        {
            sim::SimSettings settings;
            settings.traceFile = "trace.txt";
            sim::BenchModel model(settings);
        }
        platform::createInFileMode("RESULTS.DB");  // as the results backends open it
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2("RESULTS.DB", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        cairo_surface_t* pdf = cairo_pdf_surface_create("C.pdf", 100, 100);
        cairo_surface_finish(pdf);
        cairo_surface_destroy(pdf);
        for (const char* name : {"TEMP.DCE", "MANUAL.TXT", "trace.txt", "RESULTS.DB", "C.pdf"})
            EXPECT_EQ(modeOf(name), mode) << name << " with the installation's " << std::oct << mode;
    }
    EXPECT_EQ(platform::startMask(), 0u);  // the first mask the program found, for its children
    ::umask(saved);
}

TEST(FileMode, OnlyModesClosedToOthersWritingAndOpenToTheOwner) {
    struct Case {
        unsigned mode;
        bool usable;
    } cases[] = {{0640, true}, {0660, true}, {0600, true}, {0644, true}, {0666, false},
                 {0646, false}, {0400, false}, {0740, false}, {04640, false}};
    for (const Case& c : cases) EXPECT_EQ(platform::usableFileMode(c.mode), c.usable) << std::oct << c.mode;
}
