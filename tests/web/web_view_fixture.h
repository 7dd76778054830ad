// The web view on a results database of its own, served on a port the
// system picks, with the users "ana" (viewer) and "eva" (administrator),
// and a headless Chromium with a fresh profile to look at it.
#pragma once
#include "certificate/certificate_settings.h"
#include "results/results_backend.h"
#include "results/series_samples.h"
#include "results/sqlite_backend.h"
#include "support/bench_folder.h"
#include "web/headless_chromium.h"
#include "web/password_hash.h"
#include "web/user_store.h"
#include "web/web_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#ifndef GASBENCH_TEST_OUTPUT
#define GASBENCH_TEST_OUTPUT "test-output"
#endif

inline const char* const viewerPassword = "right horse battery";
inline const char* const administratorPassword = "staple of the lab";

// The accounts store only hashes, so tests must log in with the plain constants above. The
// connection is released when the function returns.
inline void addTestUsers(const std::string& database) {
    auto db = results::openPlainSql(database, true, 2000);
    web::addUser(*db, web::WebUser{"ana", web::Role::viewer, web::hashPassword(viewerPassword), ""});
    web::addUser(*db, web::WebUser{"eva", web::Role::administrator, web::hashPassword(administratorPassword), ""});
}

// Where the tests put what a person would look at: build/test-output/web.
inline std::string testOutput(const std::string& name) {
    // Only composes the path; the folder is not created here.
    return (std::filesystem::path(GASBENCH_TEST_OUTPUT) / "web" / name).string();
}

struct ServedView {
    // The view reads its clock from here, so time stands still at one second (1,000,000 µs) until
    // a test changes it. Atomic because the test thread may write while the serving thread reads.
    std::atomic<std::int64_t> nowUs{1'000'000};
    std::unique_ptr<web::WebView> view;
    std::thread thread;
    std::string base;

    ServedView(const std::string& database, web::WebSettings settings = {},
               const certificate::CertificateSettings& certificate = {}) {
        // Replaces whatever address the caller set; port 0 lets the system choose a free one.
        settings.listen = "127.0.0.1:0";
        view = std::make_unique<web::WebView>(settings, database, certificate, [this] { return nowUs.load(); });
        std::string problem;
        if (!view->bind(problem)) ADD_FAILURE() << problem;
        // Must follow bind, since the real port is known only then.
        base = std::string(view->tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(view->port());
        thread = std::thread([this] { view->serve(); });
    }
    ~ServedView() {
        // Stop has to come before join, or join would wait on a serve call that never ends. The
        // view is destroyed only after the thread has finished with it.
        view->stop();
        thread.join();
    }
};

struct WebViewTest : ::testing::Test {
    BenchFolder folder;
    // Declared after folder because its initialiser reads folder.path.
    std::string database = (folder.path / "RESULTS.DB").string();

    std::unique_ptr<results::ResultsBackend> openForWriting() { return results::openSqliteResults(database, true); }

    // The temporary backend is destroyed at the end of the statement, so no writer stays open
    // between calls.
    std::int64_t store(results::StoredSeries s) { return openForWriting()->append(s); }

    std::unique_ptr<HeadlessChromium> browser() {
        // Each call gets its own profile, profile-0 then profile-1, so two browsers in one test
        // share no session.
        const std::filesystem::path profile = folder.path / ("profile-" + std::to_string(profiles++));
        std::filesystem::create_directories(profile);
        auto b = std::make_unique<HeadlessChromium>(profile.string());
        EXPECT_TRUE(b->started()) << "chromium on PATH: '" << HeadlessChromium::binary() << "'";
        return b;
    }

    // Logs in through the login page as a person does; true once the series
    // list shows.
    static bool logIn(HeadlessChromium& b, const std::string& base, const std::string& name, const std::string& password) {
        if (!b.open(base + "/login")) return false;
        // Quoting keeps names and passwords with quotes or backslashes valid as script strings.
        // The final 1 makes the expression yield a plain number.
        b.evaluate("(document.getElementById('name').value = " + jsonQuoted(name) +
                   ", document.getElementById('password').value = " + jsonQuoted(password) +
                   ", document.getElementById('login').click(), 1)");
        // The click only starts the login, so the path is checked too: the login page itself may
        // already be complete.
        return b.waitFor("location.pathname === '/series' && document.readyState === 'complete' && "
                         "document.getElementById('series')").ok;
    }

    int profiles = 0;
};
