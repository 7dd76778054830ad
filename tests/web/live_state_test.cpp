// The benches' live state: the row each running bench program keeps in the
// results database, and the benches page that follows it without reloading.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "results/live_state.h"
#include "support/sim_platform.h"
#include "web/pages.h"
#include "web/web_view_fixture.h"

#include <fstream>

namespace {

TEST(LiveState, OneRowPerBenchUpdatedInPlaceAndAnEmptyDatabaseHasNone) {
    BenchFolder folder;
    auto db = results::openPlainSql("RESULTS.DB", true, 1000);
    EXPECT_TRUE(results::readLiveStates(*db).empty());  // no table yet
    db->script(results::sqliteLiveStateSql.schema);
    results::BenchLiveState a;
    a.benchId = "BENCH-A";
    a.activity = results::BenchActivity::testsMenu;
    a.flowRate = 5980.5;
    a.bellVolume = 312.25;
    for (int i = 1; i <= 8; ++i) a.sensors[i] = 10 + i;
    results::writeLiveState(*db, a);
    results::BenchLiveState b = a;
    b.benchId = "BENCH-B";
    results::writeLiveState(*db, b);
    a.activity = results::BenchActivity::automaticTest;
    a.test = 2;
    a.progress = 37.5;
    results::writeLiveState(*db, a);
    const std::vector<results::LiveStateRow> rows = results::readLiveStates(*db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].state.benchId, "BENCH-A");
    EXPECT_EQ(rows[0].activityText, "AUTOMATIC TEST");
    EXPECT_EQ(rows[0].state.activity, results::BenchActivity::automaticTest);
    EXPECT_EQ(rows[0].state.test, 2);
    EXPECT_EQ(rows[0].state.progress, 37.5);
    EXPECT_EQ(rows[0].state.flowRate, 5980.5);
    EXPECT_EQ(rows[0].state.bellVolume, 312.25);
    EXPECT_EQ(rows[0].state.sensors[8], 18);
    EXPECT_EQ(rows[1].activityText, "TESTS MENU");
    EXPECT_LT(rows[0].ageSeconds, 30);
    EXPECT_EQ(rows[0].writtenAtUtc.size(), 20u) << rows[0].writtenAtUtc;
}

TEST(LiveState, ABenchSilentForMoreThanThirtySecondsIsNotRunning) {
    results::LiveStateRow row;
    row.state.benchId = "BENCH-<A>";
    row.state.activity = results::BenchActivity::automaticTest;
    row.activityText = "AUTOMATIC TEST";
    row.state.test = 3;
    row.state.progress = 12.4;
    const struct {
        double age;
        const char* state;
        const char* test;
    } cases[] = {{0, "AUTOMATIC TEST", "3"}, {30, "AUTOMATIC TEST", "3"}, {30.5, "NOT RUNNING", ""}, {3600, "NOT RUNNING", ""}};
    for (const auto& c : cases) {
        row.ageSeconds = c.age;
        const std::string json = web::benchesJson({row});
        EXPECT_NE(json.find(std::string("\"state\":\"") + c.state + "\""), std::string::npos) << c.age << json;
        EXPECT_NE(json.find(std::string("\"test\":\"") + c.test + "\""), std::string::npos) << c.age << json;
        // A bench name is data in the JSON too, never markup.
        EXPECT_NE(json.find("BENCH-\\u003cA\\u003e"), std::string::npos) << json;
    }
}

TEST(LiveState, ADatabaseThatCannotTakeTheStateChangesNothingAtTheBench) {
    BenchFolder folder;
    SimPlatform platform;  // the bench's clock, virtual
    // A folder where the file should be: every write fails, on the writer's thread.
    std::filesystem::create_directory("RESULTS.DB");
    results::startLiveStateWriter("RESULTS.DB", "BENCH-A");
    Array1<double, 8> sensors{};
    for (int i = 0; i < 2000; ++i) {
        results::noteBenchActivity(i % 2 ? results::BenchActivity::testsMenu : results::BenchActivity::filling);
        results::noteLiveValues(i, i, sensors);
        platform::delayMs(100);  // the waits hand the state on too
    }
    EXPECT_EQ(results::liveStateWritesDone(), 0u);
    results::stopLiveStateWriter();
}

// The real program on its simulated bench, writing its live state into the
// database that a web view in this test serves to a headless Chromium.
TEST_F(WebViewTest, TheBenchesPageFollowsABenchIntoItsAutomaticTest) {
    E2eBenchFolder bench;
    {
        std::ofstream cfg(bench.path / "GASBENCH.CFG", std::ios::app);
        cfg << "\nresults_db = " << database << "\nbench_id = BENCH-LIVE\n";
    }
    std::filesystem::create_directories(bench.path / "TESTS");
    // The schema and users first; the bench makes its own table.
    openForWriting();
    addTestUsers(database);
    ServedView view(database);
    auto b = browser();
    ASSERT_TRUE(logIn(*b, view.base, "ana", viewerPassword));

    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --speed 20");
    const auto testsMenu = [](const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; };
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(31, 12, 5) == "TESTS"; }, 30))
        << tmux.plainText();
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(testsMenu, 20)) << tmux.plainText();

    ASSERT_TRUE(b->open(view.base + "/benches"));
    b->evaluate("(window.sameDocument = 'yes', 1)");
    const char* const stateOfTheBench =
        "(document.querySelector('#benches tr[data-bench=\"BENCH-LIVE\"] td.state') || {}).textContent";
    const Evaluation inMenu = b->waitFor(std::string(stateOfTheBench) + " === 'TESTS MENU'", 20000);
    ASSERT_TRUE(inMenu.ok) << inMenu.problem;
    b->screenshot(testOutput("benches-tests-menu.png"));

    tmux.sendKeys({"F4"});
    const Evaluation automatic = b->waitFor(std::string(stateOfTheBench) + " === 'AUTOMATIC TEST'", 5000);
    EXPECT_TRUE(automatic.ok) << automatic.problem;
    EXPECT_EQ(b->evaluate("window.sameDocument").value, "yes");  // followed without a reload
    b->screenshot(testOutput("benches-automatic-test.png"));
    tmux.sendKeys({"Escape"});
}

}  // namespace
