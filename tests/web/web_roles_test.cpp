// A laboratory's PostgreSQL server with the roles the README grants: the
// owner runs results migrate, which makes the web view's tables as well; a
// bench stores its series and keeps its live-state row up to date and may
// do nothing else; the web view reads everything, adds users, and changes
// nothing. The grants are taken from the README itself.
#include "results/live_state.h"
#include "results/postgres_server.h"
#include "results/results_commands.h"
#include "results/results_store.h"
#include "web/web_view_fixture.h"

#include <httplib.h>
#include <libpq-fe.h>

#include <fstream>
#include <sstream>

namespace {

bool asRole(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const bool done = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    PQfinish(c);
    return done;
}

// The statements of the README's section on PostgreSQL roles, one per
// indented line (a deeper indent goes on the line before), for the test's
// own database and without passwords (the test server trusts its socket).
std::string readmeGrants() {
    std::ifstream in(GASBENCH_SOURCE_DIR "/README.md");
    std::string line, sql;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("### ", 0) == 0) inSection = line.find("PostgreSQL: the owner makes the schema") != std::string::npos;
        if (!inSection) continue;
        if (line.rfind("        ", 0) == 0 && !sql.empty()) sql += " " + line.substr(8);
        else if (line.rfind("    CREATE ROLE", 0) == 0 || line.rfind("    GRANT", 0) == 0) sql += "\n" + line.substr(4);
    }
    for (std::size_t at; (at = sql.find(" PASSWORD '...'")) != std::string::npos;) sql.erase(at, 15);
    for (std::size_t at; (at = sql.find("DATABASE results")) != std::string::npos;) sql.replace(at, 16, "DATABASE postgres");
    return sql;
}

std::string asUser(std::string conninfo, const std::string& role) {
    conninfo.replace(conninfo.find("user=bench"), 10, "user=" + role);
    return conninfo;
}

struct WebRoles : ::testing::Test {
    BenchFolder folder;
    PostgresServer server;
    std::string bench, view;
    void SetUp() override {
        ASSERT_TRUE(server.start()) << "PostgreSQL server programs: " << server.bin;
        std::FILE* out = std::fopen("migrate.txt", "w+");
        ASSERT_EQ(results::runResultsCommand({"migrate"}, server.conninfo, "OUTBOX.DB", out, out), 0);
        std::fclose(out);
        const std::string grants = readmeGrants();
        ASSERT_NE(grants.find("gasbench_bench"), std::string::npos) << grants;
        ASSERT_NE(grants.find("gasbench_web"), std::string::npos) << grants;
        ASSERT_TRUE(asRole(server.conninfo, grants)) << grants;
        bench = asUser(server.conninfo, "gasbench_bench");
        view = asUser(server.conninfo, "gasbench_web");
    }
};

TEST_F(WebRoles, MigrateMakesTheWebTablesAndTheBenchUpdatesOnlyItsLiveState) {
    results::setResultsSettings({"BENCH-A", bench, "OUTBOX.DB"});
    EXPECT_EQ(results::storeSeries(sampleSeries("BENCH-A", "12059800")).outcome, results::StoreOutcome::stored);
    {
        auto db = results::openPlainSql(bench, true, 1000);
        results::BenchLiveState s;
        s.benchId = "BENCH-A";
        s.activity = results::BenchActivity::filling;
        results::writeLiveState(*db, s);
        s.activity = results::BenchActivity::automaticTest;
        s.test = 2;
        results::writeLiveState(*db, s);  // the same row, updated
    }
    // The live state has none of the triggers that keep the results.
    EXPECT_TRUE(asRole(server.conninfo, "UPDATE bench_live_state SET progress = 12.5"));
    for (const char* sql : {"SELECT * FROM web_user", "INSERT INTO web_user VALUES ('x', 'administrator', 'h')",
                            "DELETE FROM bench_live_state", "TRUNCATE bench_live_state", "UPDATE series SET simulated = true",
                            "DROP TABLE bench_live_state"})
        EXPECT_FALSE(asRole(bench, sql)) << sql;

    // The view's role adds a user and reads the series and the live state.
    {
        auto db = results::openPlainSql(view, true, 2000);
        EXPECT_TRUE(web::addUser(*db, web::WebUser{"ana", web::Role::viewer, web::hashPassword(viewerPassword), ""}));
        const std::vector<results::LiveStateRow> rows = results::readLiveStates(*db);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].activityText, "AUTOMATIC TEST");
        EXPECT_EQ(rows[0].state.progress, 12.5);
    }
    for (const char* sql : {"UPDATE bench_live_state SET test = 3", "INSERT INTO bench_live_state SELECT 'X', activity, test, progress, flow_rate, bell_volume, sensor1, "
                            "sensor2, sensor3, sensor4, sensor5, sensor6, sensor7, sensor8, written_at FROM bench_live_state",
                            "DELETE FROM bench_live_state", "UPDATE web_user SET role = 'administrator'",
                            "DELETE FROM web_user", "INSERT INTO calibration_file VALUES ('x', 'TABLA.DAT', '')",
                            "UPDATE series SET simulated = true", "CREATE TABLE web_copy (name text)"})
        EXPECT_FALSE(asRole(view, sql)) << sql;

    ServedView served(view);
    httplib::Client c(served.base);
    c.set_read_timeout(60, 0);
    auto in = c.Post("/login", httplib::Params{{"name", "ana"}, {"password", viewerPassword}});
    ASSERT_TRUE(in);
    ASSERT_EQ(in->status, 303);
    const std::string set = in->get_header_value("Set-Cookie");
    const httplib::Headers session{{"Cookie", set.substr(0, set.find(';'))}};
    auto list = c.Get("/series", session);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_NE(list->body.find("1 of 1 series"), std::string::npos);
    auto state = c.Get("/benches/state.json", session);
    ASSERT_TRUE(state);
    EXPECT_NE(state->body.find("AUTOMATIC TEST"), std::string::npos) << state->body;
    auto pdf = c.Get("/series/1/certificate.pdf", session);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->status, 200) << pdf->body;
}

TEST(WebRolesBeforeMigrate, UsersCannotBeAddedBeforeMigrateHasMadeTheirTable) {
    BenchFolder folder;
    PostgresServer fresh;
    ASSERT_TRUE(fresh.start()) << "PostgreSQL server programs: " << fresh.bin;
    auto db = results::openPlainSql(fresh.conninfo, true, 2000);
    try {
        web::addUser(*db, web::WebUser{"ana", web::Role::viewer, "scrypt$a", ""});
        ADD_FAILURE() << "a user added without the table";
    } catch (const results::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("run gasbench results migrate"), std::string::npos) << e.what();
    }
}

}  // namespace
