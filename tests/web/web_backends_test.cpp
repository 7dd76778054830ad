// The tables the web view keeps beside the series (its users, the benches'
// live state) and the view itself, on SQLite and on a real PostgreSQL
// server: one table of cases for both.
#include "results/live_state.h"
#include "results/postgres_server.h"
#include "web/web_view_fixture.h"

#include <httplib.h>

namespace {

// Runs the same three test bodies once on a SQLite file and once on a PostgreSQL server. SetUp
// turns the test parameter into one setting string, and from there the tests hand that string to
// the same functions whichever database is behind it. SetUp opens the results database first, so
// the series schema exists before a test opens its own plain connection or serves the view. The
// user and live-state tests work on the tables through that connection, while the last one goes
// over HTTP with a session cookie.
enum class Backend { sqlite, postgres };

struct WebBackends : ::testing::TestWithParam<Backend> {
    BenchFolder folder;
    PostgresServer server;
    std::string setting = "RESULTS.DB";
    void SetUp() override {
        // The server member exists in both variants but is started just for PostgreSQL. If the
        // start fails, the assertion leaves SetUp and the test body is not run, so nothing falls
        // back to the SQLite setting.
        if (GetParam() == Backend::postgres) {
            ASSERT_TRUE(server.start()) << "PostgreSQL server programs: " << server.bin;
            setting = server.conninfo;
        }
        results::openResultsDatabase(setting, true);  // the schema of the series
    }
};

TEST_P(WebBackends, UsersAreKeptWithTheirRoleAndANameOnlyOnce) {
    auto db = results::openPlainSql(setting, true, 2000);
    EXPECT_FALSE(web::findUser(*db, "ana"));  // no table yet
    EXPECT_TRUE(web::allUsers(*db).empty());
    EXPECT_TRUE(web::addUser(*db, web::WebUser{"ana", web::Role::viewer, "scrypt$a", ""}));
    EXPECT_TRUE(web::addUser(*db, web::WebUser{"Émile", web::Role::administrator, "scrypt$b", ""}));
    EXPECT_FALSE(web::addUser(*db, web::WebUser{"ana", web::Role::administrator, "scrypt$c", ""}));
    const std::optional<web::WebUser> ana = web::findUser(*db, "ana");
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->role, web::Role::viewer);
    EXPECT_EQ(ana->passwordHash, "scrypt$a");
    // The user was added with an empty time, so it is filled in on the way to the table; 20
    // characters is the length of a form like 2026-12-20T08:00:00Z.
    EXPECT_EQ(ana->addedAtUtc.size(), 20u) << ana->addedAtUtc;
    const std::vector<web::WebUser> all = web::allUsers(*db);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, "Émile");
    EXPECT_EQ(all[1].role, web::Role::administrator);
    EXPECT_FALSE(web::findUser(*db, "ANA"));
}

TEST_P(WebBackends, TheLiveStateIsOneRowPerBenchUpdatedInPlace) {
    auto db = results::openPlainSql(setting, true, 1000);
    EXPECT_TRUE(results::readLiveStates(*db).empty());
    if (!db->isPostgres()) db->script(results::sqliteLiveStateSql.schema);  // on PostgreSQL made by the schema
    results::BenchLiveState s;
    s.benchId = "BENCH-A";
    s.activity = results::BenchActivity::filling;
    s.bellVolume = 120.5;
    s.sensors[6] = 21.25;
    results::writeLiveState(*db, s);
    s.activity = results::BenchActivity::leakageTest;
    // Same benchId, new activity: a plain insert would leave two rows here, and the size check
    // below would fail.
    results::writeLiveState(*db, s);
    const auto rows = results::readLiveStates(*db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].activityText, "LEAKAGE TEST");
    EXPECT_EQ(rows[0].state.bellVolume, 120.5);
    EXPECT_EQ(rows[0].state.sensors[6], 21.25);
    EXPECT_GE(rows[0].ageSeconds, -1);
    EXPECT_LT(rows[0].ageSeconds, 30);
}

TEST_P(WebBackends, TheViewServesTheSeriesOfTheDatabase) {
    results::StoredSeries s = sampleSeries("BENCH-A", "12059800", "SN");
    results::openResultsDatabase(setting, true)->append(s);
    addTestUsers(setting);
    ServedView view(setting);
    httplib::Client c(view.base);
    auto in = c.Post("/login", httplib::Params{{"name", "ana"}, {"password", viewerPassword}});
    ASSERT_TRUE(in);
    ASSERT_EQ(in->status, 303);
    // A client sends back only the name=value part, so the attributes from the first semicolon on
    // are cut off.
    const std::string cookie = in->get_header_value("Set-Cookie").substr(0, in->get_header_value("Set-Cookie").find(';'));
    auto list = c.Get("/series?serial=SN102", {{"Cookie", cookie}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_NE(list->body.find("1 of 1 series"), std::string::npos);
    auto page = c.Get("/series/" + std::to_string(s.id), {{"Cookie", cookie}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("SN103"), std::string::npos);
    auto pdf = c.Get("/series/" + std::to_string(s.id) + "/certificate.pdf", {{"Cookie", cookie}});
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->status, 200);
    // rfind from position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(pdf->body.rfind("%PDF-", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, WebBackends, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& info) { return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL"; });

}  // namespace
