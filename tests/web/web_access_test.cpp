// Who gets into the web view: passwords kept as scrypt hashes, users added
// with `gasbench users add`, the session cookie, the lock after five failed
// logins, the end of a session, and the view over TLS.
#include "web/password_hash.h"
#include "web/sessions.h"
#include "web/web_view_fixture.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace {

// A client that waits as long as a loaded machine may need: a login hashes
// the password (scrypt, 32 MB), which with every core busy can take longer
// than the library's 5 s.
template <class Client>
Client& patient(Client& c) {
    // The limits are set on the caller's own object, so the returned reference may be ignored. It
    // is a template because httplib::Client and httplib::SSLClient are different types with the
    // same setters.
    c.set_connection_timeout(60, 0);
    c.set_read_timeout(60, 0);
    c.set_write_timeout(60, 0);
    return c;
}

// The code stays -1 when the shell could not be started or did not exit normally.
struct CommandRun {
    int code = -1;
    std::string out;
};

// The real program, in the test's folder, with the given standard input.
CommandRun gasbench(const std::string& args, const std::string& input) {
    // The input is printf's format inside single quotes: "x\\nx\\n" in this source reaches the
    // program as two lines, while a quote or a percent sign would change the command. A pipeline's
    // status is that of its last command, so the code is the program's and not printf's.
    const std::string line = "printf '" + input + "' | " GASBENCH_BINARY " " + args + " 2>&1";
    CommandRun r;
    std::FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    // Read to the end before pclose(), or a program with much to say could be stopped by a full
    // pipe.
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(PasswordHash, IsScryptWithASaltOfItsOwnAndTakesOnlyTheRightPassword) {
    const std::string a = web::hashPassword("open sesame"), b = web::hashPassword("open sesame");
    // The stored text names its own cost. scrypt needs 128 * 32768 * 8 bytes for these numbers,
    // which is the 32 MB spoken of above.
    EXPECT_EQ(a.rfind("scrypt$32768$8$1$", 0), 0u) << a;
    EXPECT_NE(a, b);  // the salt
    EXPECT_EQ(a.find("open sesame"), std::string::npos);
    EXPECT_TRUE(web::passwordMatches("open sesame", a));
    EXPECT_TRUE(web::passwordMatches("open sesame", b));
    // One letter's case, a trailing blank, nothing at all and a mere beginning: a comparison that
    // folds, trims or stops at the shorter text would let one of them in.
    for (const char* wrong : {"open sesamE", "open sesame ", "", "open"})
        EXPECT_FALSE(web::passwordMatches(wrong, a)) << wrong;
    // Stored texts that are no hash of ours, or ask for a cost that would hold the server.
    for (const std::string& bad : {std::string(""), std::string("open sesame"), a.substr(0, a.size() - 2),
                                   std::string("scrypt$1073741824$8$1$00$00"), std::string("md5$x")})
        EXPECT_FALSE(web::passwordMatches("open sesame", bad)) << bad;
}

// Each test starts from a database with the sample series and two users, ana as viewer and eva as
// administrator; the tests that count or list users rely on that.
struct WebAccessTest : WebViewTest {
    void SetUp() override {
        store(sampleSeries());
        addTestUsers(database);
    }

    // The client does not follow redirects by itself, so a login that succeeds is seen as its 303
    // and a refused one as 403.
    static httplib::Result logIn(httplib::Client& c, const std::string& name, const std::string& password) {
        return c.Post("/login", httplib::Params{{"name", name}, {"password", password}});
    }
    // Keeps what a request sends back, the name=value before the first semicolon, and drops the
    // attributes. The result must hold an answer, as it is dereferenced unchecked.
    static std::string cookieOf(const httplib::Result& r) {
        const std::string set = r->get_header_value("Set-Cookie");
        return set.substr(0, set.find(';'));
    }
};

TEST_F(WebAccessTest, UsersAreAddedWithTheirPasswordAskedTwice) {
    const CommandRun added = gasbench("users add lena --role viewer", "a good one\\na good one\\n");
    EXPECT_EQ(added.code, 0) << added.out;
    // The output includes stderr, so the password may not show up in a prompt or a message either.
    EXPECT_EQ(added.out.find("a good one"), std::string::npos);
    // In these rows 64 goes with wrong arguments, 65 with passwords that cannot be used and 67
    // with a taken name. The first row needs the lena added above; the otto rows must leave no
    // user behind, which the list shows afterwards.
    const struct {
        const char* args;
        const char* input;
        int code;
    } refused[] = {
        {"users add lena --role viewer", "x\\nx\\n", 67},            // the name is taken
        {"users add otto --role viewer", "one\\ntwo\\n", 65},        // the two differ
        {"users add otto --role viewer", "\\n\\n", 65},              // empty
        {"users add otto --role owner", "x\\nx\\n", 64},             // no such role
        {"users add otto", "x\\nx\\n", 64},
        {"users add otto --role viewer secret", "x\\nx\\n", 64},    // never on the command line
    };
    for (const auto& r : refused) EXPECT_EQ(gasbench(r.args, r.input).code, r.code) << r.args;
    const CommandRun listed = gasbench("users list", "");
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("lena"), std::string::npos);
    // The blanks belong to the expectation: the role stands in a column of its own.
    EXPECT_NE(listed.out.find("eva                  administrator"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("otto"), std::string::npos);
    EXPECT_EQ(listed.out.find("scrypt"), std::string::npos);

    // Looks into the database itself, so that what the command stored is checked apart from what
    // it prints.
    auto db = results::openPlainSql(database, false, 2000);
    const std::optional<web::WebUser> lena = web::findUser(*db, "lena");
    ASSERT_TRUE(lena);
    EXPECT_EQ(lena->role, web::Role::viewer);
    EXPECT_TRUE(web::passwordMatches("a good one", lena->passwordHash));
}

TEST_F(WebAccessTest, TheSessionCookieIsHttpOnlyAndStrictAndEndsWithItsTime) {
    web::WebSettings settings;
    // 30 minutes are the 1800 seconds expected in Max-Age below.
    settings.sessionMinutes = 30;
    ServedView view(database, settings);
    httplib::Client c(view.base);
    patient(c);
    auto in = logIn(c, "ana", viewerPassword);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->status, 303);
    const std::string set = in->get_header_value("Set-Cookie");
    EXPECT_NE(set.find("; HttpOnly"), std::string::npos) << set;
    EXPECT_NE(set.find("; SameSite=Strict"), std::string::npos) << set;
    EXPECT_NE(set.find("; Max-Age=1800"), std::string::npos) << set;
    EXPECT_EQ(set.find("Secure"), std::string::npos) << set;  // plain HTTP
    // The cookie is sent by hand on each request, so Max-Age has no effect on this client, and the
    // refusals below come from the server's own end of the session.
    const httplib::Headers session{{"Cookie", cookieOf(in)}};
    auto page = c.Get("/series/1", session);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    // The view takes its time from nowUs, in microseconds, so the edge can be met exactly:
    // 1,799,999,999 after the login the session holds, one later it is over. The request in
    // between also shows that using a session does not prolong it.
    view.nowUs += 30LL * 60 * 1'000'000 - 1;
    EXPECT_EQ(c.Get("/series/1", session)->status, 200);
    view.nowUs += 1;
    EXPECT_EQ(c.Get("/series/1", session)->status, 303);
    // Without a session a page sends the visitor on with 303, while the PDF answers a plain 401.
    EXPECT_EQ(c.Get("/series/1/certificate.pdf", session)->status, 401);
    // A made-up token opens nothing.
    EXPECT_EQ(c.Get("/series", {{"Cookie", "gasbench_session=" + std::string(64, 'a')}})->status, 303);
}

TEST_F(WebAccessTest, FiveFailedLoginsLockTheNameForAMinute) {
    ServedView view(database);
    httplib::Client c(view.base);
    patient(c);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(logIn(c, "ana", "guess")->status, 403);
    EXPECT_EQ(logIn(c, "ana", viewerPassword)->status, 303);  // four in a row lock nothing; the right one clears them
    for (int i = 0; i < 5; ++i) EXPECT_EQ(logIn(c, "ana", "guess")->status, 403);
    // The password is right this time, so the refusal can come from the lock alone, and the body
    // says so.
    auto locked = logIn(c, "ana", viewerPassword);
    EXPECT_EQ(locked->status, 403);
    EXPECT_NE(locked->body.find("locked for a minute"), std::string::npos);
    EXPECT_TRUE(locked->get_header_value("Set-Cookie").empty());
    EXPECT_EQ(logIn(c, "eva", administratorPassword)->status, 303);  // the others are not locked
    // The lock counts from the fifth failure, as the clock has not moved since. It holds at lockUs
    // - 1 and is gone at lockUs; the tries made meanwhile have not lengthened it.
    view.nowUs += web::lockUs - 1;
    EXPECT_EQ(logIn(c, "ana", viewerPassword)->status, 403);
    view.nowUs += 1;
    EXPECT_EQ(logIn(c, "ana", viewerPassword)->status, 303);
    // Names nobody has are refused the same way.
    EXPECT_EQ(logIn(c, "nobody", viewerPassword)->status, 403);
}

TEST_F(WebAccessTest, OnlyAnAdministratorSeesTheUsers) {
    ServedView view(database);
    httplib::Client c(view.base);
    patient(c);
    // Cookies are passed per request, so one client can speak for two sessions side by side.
    const httplib::Headers viewer{{"Cookie", cookieOf(logIn(c, "ana", viewerPassword))}};
    const httplib::Headers administrator{{"Cookie", cookieOf(logIn(c, "eva", administratorPassword))}};
    // 403 and not 303: the session is good, but its role does not suffice.
    EXPECT_EQ(c.Get("/users", viewer)->status, 403);
    auto users = c.Get("/users", administrator);
    EXPECT_EQ(users->status, 200);
    EXPECT_NE(users->body.find("<td>ana</td><td>viewer</td>"), std::string::npos);
    EXPECT_EQ(users->body.find("scrypt"), std::string::npos);
}

TEST_F(WebAccessTest, TheUsersFormAddsOnlyWhatItShouldFromItsOwnSession) {
    ServedView view(database);
    httplib::Client c(view.base);
    patient(c);
    const httplib::Headers administrator{{"Cookie", cookieOf(logIn(c, "eva", administratorPassword))}};
    const std::string page = c.Get("/users", administrator)->body;
    const std::size_t at = page.find("name=\"form_token\" value=\"");
    ASSERT_NE(at, std::string::npos);
    // The searched text, name="form_token" value=", is 25 characters long, and the token after it
    // 64.
    const std::string token = page.substr(at + 25, 64);
    // Another session's token is not this one's.
    const std::string viewerPage = c.Get("/series", {{"Cookie", cookieOf(logIn(c, "ana", viewerPassword))}})->body;
    const std::string viewerToken = viewerPage.substr(viewerPage.find("name=\"form_token\" value=\"") + 25, 64);
    // Were the two equal, the cases with the viewer's token would prove nothing.
    ASSERT_NE(viewerToken, token);
    // Each row spoils one thing and keeps the rest valid, so its status and message show which
    // check refused it. The last row asks for a name that exists, with another role.
    const struct {
        const char *name, *password, *again, *role;
        std::string token;
        int status;
        const char* message;
    } cases[] = {
        {"otto", "x", "x", "viewer", "", 403, "not sent by a page of your session"},
        {"otto", "x", "x", "viewer", viewerToken, 403, "not sent by a page of your session"},
        {"otto", "x", "x", "viewer", token.substr(0, 63), 403, "not sent by a page of your session"},
        {"", "x", "x", "viewer", token, 400, "A name has 1 to 64 characters"},
        {"o\tto", "x", "x", "viewer", token, 400, "A name has 1 to 64 characters"},
        {"ottoottoottoottoottoottoottoottoottoottoottoottoottoottoottoottoo", "x", "x", "viewer", token, 400,
         "A name has 1 to 64 characters"},
        {"otto", "x", "x", "owner", token, 400, "The role is viewer or administrator."},
        {"otto", "", "", "viewer", token, 400, "No password given; nothing added."},
        {"otto", "x", "y", "viewer", token, 400, "The two passwords differ; nothing added."},
        {"ana", "x", "x", "administrator", token, 409, "There is already a user ana; nothing added."},
    };
    for (const auto& k : cases) {
        auto r = c.Post("/users", administrator,
                        httplib::Params{{"name", k.name}, {"password", k.password}, {"password_again", k.again},
                                        {"role", k.role}, {"form_token", k.token}});
        // Stops before r is dereferenced if the server gave no answer.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status) << k.name << " " << k.message;
        EXPECT_NE(r->body.find(k.message), std::string::npos) << k.message << "\n" << r->body;
    }
    auto db = results::openPlainSql(database, false, 2000);
    // After all the refusals there are still the two users of the fixture, and ana is still a
    // viewer although the last case asked for administrator.
    EXPECT_EQ(web::allUsers(*db).size(), 2u);
    EXPECT_EQ(web::findUser(*db, "ana")->role, web::Role::viewer);
    // The 64 characters a name may have, and the new user's password is hers.
    const std::string longest(64, 'o');
    // The same token works again after the refused posts: it belongs to the session and is not
    // used up by a form.
    auto added = c.Post("/users", administrator,
                        httplib::Params{{"name", longest}, {"password", "a long one"}, {"password_again", "a long one"},
                                        {"role", "viewer"}, {"form_token", token}});
    EXPECT_EQ(added->status, 200);
    EXPECT_NE(added->body.find(longest + " added as viewer."), std::string::npos);
    // Logging in shows that the password was stored for the new name, not just that the page says
    // so.
    EXPECT_EQ(logIn(c, longest, "a long one")->status, 303);
    // A logout needs its session's token too.
    EXPECT_EQ(c.Post("/logout", administrator, httplib::Params{{"form_token", viewerToken}})->status, 403);
    // The refused logout has left the session as it was.
    EXPECT_EQ(c.Get("/users", administrator)->status, 200);
    EXPECT_EQ(c.Post("/logout", administrator, httplib::Params{{"form_token", token}})->status, 303);
    // The old cookie is sent again and no longer works, so the logout ends the session on the
    // server and not merely in the browser.
    EXPECT_EQ(c.Get("/users", administrator)->status, 303);
}

TEST_F(WebAccessTest, OverTlsTheCookieIsSecure) {
    const std::string cert = (folder.path / "cert.pem").string(), key = (folder.path / "key.pem").string();
    // The client checks the address it connects to against subjectAltName, hence the IP entry.
    // -nodes leaves the key without a passphrase, so it can be loaded unattended.
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                             "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                             " >/dev/null 2>&1";
    // Needs the openssl program on the machine; without it the test stops here.
    ASSERT_EQ(std::system(make.c_str()), 0);
    web::WebSettings settings;
    settings.tlsCertificate = cert;
    settings.tlsKey = key;
    ServedView view(database, settings);
    ASSERT_EQ(view.base.rfind("https://", 0), 0u);
    httplib::SSLClient c("127.0.0.1", view.view->port());
    patient(c);
    // A self-signed certificate is its own authority, so giving it to the client lets verification
    // stay on.
    c.set_ca_cert_path(cert.c_str());
    c.enable_server_certificate_verification(true);
    // Written out because the fixture's logIn() takes an httplib::Client, which SSLClient is not.
    auto in = c.Post("/login", httplib::Params{{"name", "ana"}, {"password", viewerPassword}});
    ASSERT_TRUE(in) << httplib::to_string(in.error());
    EXPECT_EQ(in->status, 303);
    EXPECT_NE(in->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
    auto page = c.Get("/series/1", {{"Cookie", cookieOf(in)}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("SN101"), std::string::npos);
    // Plain HTTP to the TLS port gives nothing.
    httplib::Client plain(view.base.replace(0, 5, "http"));
    auto refused = plain.Get("/login");
    // Either outcome will do, no answer at all or one that is not a page.
    EXPECT_TRUE(!refused || refused->status != 200);

    // Files that are no certificate and key refuse the start.
    web::WebSettings wrong = settings;
    // The certificate's file exists and can be read but holds no private key, so it is the content
    // that is refused and not a missing file.
    wrong.tlsKey = cert;
    web::WebView bad(wrong, database, {}, [] { return std::int64_t{0}; });
    std::string problem;
    // bind() reports the failure by its result and puts the reason into problem; this view never
    // serves.
    EXPECT_FALSE(bad.bind(problem));
    EXPECT_NE(problem.find("cannot be used"), std::string::npos) << problem;
}

}  // namespace
