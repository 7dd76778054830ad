// The web view in a real headless Chromium: the login, the series list and
// its filters, a series page against `results show`, the certificate and
// CSV downloads against the commands', and bench texts shown as text. Each
// page is also kept as a screenshot in build/test-output/web.
#include "certificate/certificate_command.h"
#include "results/results_commands.h"
#include "web/web_view_fixture.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Drives a browser through the served pages and holds what it shows against what the commands
// print for the same database, both run from the test process. Command output is caught as a
// string, and lines and collapsed bring it and the page's text to one form, so that column padding
// does not count; PDF files are compared by their extracted text. SetUp stores three series and
// the users before the view and the browser start, and the tests rely on the order of storing,
// since they name the series by the ids 1, 2 and 3. A test logs in before it opens a page that
// needs a session.
struct Captured {
    int code = 0;
    std::string out;
};

template <typename Run>
Captured capture(Run run) {
    char* text = nullptr;
    std::size_t size = 0;
    // The stream allocates its own buffer, and text and size are only valid once it is flushed or
    // closed. That is why the string is filled after fclose, and why the buffer is freed here.
    // What the command writes to err goes to a temporary file that vanishes when closed.
    std::FILE* out = open_memstream(&text, &size);
    std::FILE* err = std::tmpfile();
    Captured c;
    c.code = run(out, err);
    std::fclose(out);
    std::fclose(err);
    c.out.assign(text, size);
    std::free(text);
    return c;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return of a CRLF ending, so "a\r\n\nb" gives "a", "" and "b". Empty
        // lines stay in the result, which matters to callers that count on from a heading to the
        // rows below it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string collapsed(const std::string& text) {
    // Extraction by words swallows leading, trailing and repeated white space: "  1   0.80 "
    // becomes "1 0.80". An empty cell therefore leaves no trace in the joined text.
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

std::string pdfText(const std::string& path) {
    std::string text;
    // The text comes on standard output with its columns kept in place. The path stands in single
    // quotes for the shell, so it must not hold one itself. If the program is missing the result
    // is an empty string and not an error, so a caller has to look for known text before it takes
    // two results as equal.
    std::FILE* p = ::popen(("pdftotext -layout '" + path + "' - 2>/dev/null").c_str(), "r");
    if (!p) return text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    ::pclose(p);
    return text;
}

// Both texts would change the page's title if the browser took them as markup, the second through
// the error of an image that cannot load. The title is thus a witness that they stayed text.
const char* const scriptRemark = "<script>document.title='taken'</script> & <b>bold</b>";
const char* const scriptType = "<img src=x onerror=\"document.title='img'\">";

struct WebPagesTest : WebViewTest {
    void SetUp() override {
        store(sampleSeries("BENCH-A", "12059800", "SN", "2026-12-20T08:00:00Z"));
        store(sampleSeries("BENCH-B", "12059801", "XY", "2026-12-21T09:00:00Z"));
        // Shares its bench and serial prefix with the first series, so SN101 is found in series 1
        // and 3 but not in 2. The filter counts and the meter's history below depend on this.
        results::StoredSeries third = sampleSeries("BENCH-A", "12059802", "SN", "2026-12-22T10:00:00Z");
        third.remarks = scriptRemark;
        third.meters[2].type = scriptType;
        store(third);
        addTestUsers(database);
        view = std::make_unique<ServedView>(database);
        b = browser();
    }
    void TearDown() override {
        // The browser goes first, while the server its pages came from is still there.
        b.reset();
        view.reset();
    }
    // Hides the fixture's own logIn and enters as the viewer. A test that needs another user or
    // another browser has to call WebViewTest::logIn by its full name.
    bool logIn() { return WebViewTest::logIn(*b, view->base, "ana", viewerPassword); }
    // Results come back as text, so counts are compared with "4" and truth values with "true".
    // Whether the evaluation succeeded is not passed on; a test that needs to know calls evaluate
    // or waitFor itself.
    std::string text(const std::string& expression) { return b->evaluate(expression).value; }

    std::unique_ptr<ServedView> view;
    std::unique_ptr<HeadlessChromium> b;
};

TEST_F(WebPagesTest, AWrongPasswordIsRefusedAndTheRightOneLetIn) {
    ASSERT_TRUE(b->open(view->base + "/login"));
    // The comma expression ends in 1 so that the evaluation has a plain value to return; click()
    // itself gives undefined. The answer page loads afterwards, hence the wait that follows.
    b->evaluate("(document.getElementById('name').value = 'ana', document.getElementById('password').value = "
                "'wrong horse', document.getElementById('login').click(), 1)");
    // The && chain serves as condition and result at once: it is falsy until the message element
    // exists and has text, and then its value is that text.
    const Evaluation refused = b->waitFor("document.getElementById('message') && "
                                          "document.getElementById('message').textContent");
    ASSERT_TRUE(refused.ok) << refused.problem;
    EXPECT_EQ(refused.value, "Wrong name or password.");
    EXPECT_EQ(text("location.pathname"), "/login");
    EXPECT_EQ(text("document.getElementById('series') === null"), "true");
    b->screenshot(testOutput("login-refused.png"));

    ASSERT_TRUE(logIn());
    EXPECT_EQ(text("document.querySelectorAll('#series tr').length"), "4");  // the head and three series
    // The session cookie is not for the page's scripts.
    EXPECT_EQ(text("document.cookie"), "");
    b->screenshot(testOutput("series-list.png"));
}

TEST_F(WebPagesTest, NoPageNoCertificateNoCsvWithoutASession) {
    for (const char* page : {"/series", "/series/1", "/meters/SN101", "/benches", "/users", "/"}) {
        ASSERT_TRUE(b->open(view->base + page)) << page;
        EXPECT_EQ(text("location.pathname"), "/login") << page;
        EXPECT_EQ(text("document.body.textContent.includes('SN101')"), "false") << page;
    }
    for (const char* file : {"/series/1/certificate.pdf", "/series/1/series.csv", "/benches/state.json"}) {
        // The login page left open by the loop above is of the same origin, so fetch may ask for
        // these paths. Files answer 401 instead of leading to the login: fetch follows redirects,
        // and a redirect would show up here as the status of the login page.
        const std::string status = text(std::string("fetch('") + file + "').then(r => r.status)");
        EXPECT_EQ(status, "401") << file;
    }
    // Logged out, the old session opens nothing either.
    ASSERT_TRUE(logIn());
    b->evaluate("(document.querySelector('form.logout button').click(), 1)");
    // Waits until the logout has gone through; opening the series at once could overtake it and
    // still find the session valid.
    ASSERT_TRUE(b->waitFor("location.pathname === '/login'").ok);
    ASSERT_TRUE(b->open(view->base + "/series/1"));
    EXPECT_EQ(text("location.pathname"), "/login");
}

TEST_F(WebPagesTest, TheListFilteredByASerialNumberShowsOnlyItsSeries) {
    ASSERT_TRUE(logIn());
    // Newest first.
    EXPECT_EQ(text("document.querySelector('#series tr:nth-child(2) td a').textContent"), "3");
    b->evaluate("(document.getElementById('serial').value = 'XY102', document.getElementById('show').click(), 1)");
    // The unfiltered list has a count element too, so waiting for the element alone could read the
    // old page. The query in the address shows that the filtered page has taken its place.
    const Evaluation filtered = b->waitFor("location.search.includes('serial=XY102') && "
                                           "document.readyState === 'complete' && document.getElementById('count')");
    ASSERT_TRUE(filtered.ok) << filtered.problem;
    EXPECT_EQ(text("document.getElementById('count').textContent"), "1 of 3 series; page 1 of 1");
    EXPECT_EQ(text("document.querySelectorAll('#series tr').length"), "2");
    EXPECT_EQ(text("document.querySelector('#series tr:nth-child(2) td:nth-child(3)').textContent"), "BENCH-B");
    b->screenshot(testOutput("series-list-filtered.png"));

    // The other filters over the same three series.
    const struct {
        // Filters given together must all hold: SN101 occurs in series 1 and 3, both of BENCH-A,
        // so with BENCH-B nothing is left. Both dates are inclusive by whole days: from and to on
        // 2026-12-21 still find the series measured at 09:00 that day.
        const char* query;
        const char* count;
    } cases[] = {
        {"bench=BENCH-A", "2 of 3"},
        {"from=2026-12-21", "2 of 3"},
        {"from=2026-12-21&to=2026-12-21", "1 of 3"},
        {"verdict=FAIL", "3 of 3"},  // each sample series has a failed meter
        {"verdict=PASS", "0 of 3"},
        {"serial=SN101&bench=BENCH-B", "0 of 3"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(b->open(view->base + "/series?" + c.query)) << c.query;
        // Takes what stands before " series", so "2 of 3 series; page 1 of 1" is compared as "2 of
        // 3".
        EXPECT_EQ(text("document.getElementById('count').textContent.split(' series')[0]"), c.count) << c.query;
    }
}

TEST_F(WebPagesTest, ASeriesPageShowsTheFiguresOfResultsShow) {
    const Captured show = capture([&](std::FILE* out, std::FILE* err) {
        return results::runResultsCommand({"show", "1"}, database, "OUTBOX.DB", out, err);
    });
    ASSERT_EQ(show.code, 0);
    std::vector<std::string> expected;
    const std::vector<std::string> shown = lines(show.out);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A digit must follow "Test ", which keeps out other lines that begin with the same word.
        // The cast is needed because isdigit is undefined for negative char values.
        if (shown[i].rfind("Test ", 0) == 0 && std::isdigit(static_cast<unsigned char>(shown[i][5])))
            expected.push_back(collapsed(shown[i]));
        // the table of the test's results (each run's own table beside it is indented further)
        if (shown[i].rfind("  METER  ERROR %", 0) == 0)
            for (int m = 1; m <= 3; ++m) {
                // The three meters' rows stand directly under the heading, so they are reached by
                // counting on from it. This works because lines() keeps empty lines.
                std::string row = shown[i + m];
                row.erase(45, 23);  // the certificate's verdict as stored (none for this series)
                expected.push_back(collapsed(row));
            }
    }
    // One head and three meter rows for each of the two tests make 2 x 4 = 8. The count also
    // guards the comparison below against an output in which no heading was recognised.
    ASSERT_EQ(expected.size(), 8u);  // two tests of three meters

    ASSERT_TRUE(logIn());
    ASSERT_TRUE(b->open(view->base + "/series/1"));
    // Per test its head as results show words it, then each meter's row
    // without the U and decision columns, which results show does not have.
    const std::string page = text(
        "Array.from(document.querySelectorAll('section.test')).map(s => {"
        " const head = s.querySelector('h2').textContent + ': mean flow rate ' + s.querySelector('.flow').textContent +"
        "   ' ' + s.querySelector('p').textContent.split(' l/h')[1].trim().replace(/^\\(/, '(').trim();"
        " const rows = Array.from(s.querySelectorAll('table.results tr')).slice(1).map(r => {"
        "   const c = Array.from(r.cells).map(x => x.textContent);"
        "   return [c[0], c[1], c[3], c[4], c[6], c[7], c[8], c[9]].join(' '); });"
        " return [head].concat(rows).join('\\n'); }).join('\\n')");
    // The page's text has the same shape as expected: a head, then its meters, test after test.
    // Cells 2 and 5 of each row were left out when it was gathered, and the remaining ones are in
    // the order results show prints them.
    std::vector<std::string> seen = lines(page);
    for (std::string& s : seen) s = collapsed(s);
    ASSERT_EQ(seen.size(), expected.size()) << page;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Entries 0 and 4 are the heads. They are compared up to the flow figure only, since the
        // page's flow element is joined without the unit: both sides of the example shrink to
        // "Test 1 (automatic): mean flow rate 5980.1".
        if (i % 4 == 0) {
            // "Test 1 (automatic): mean flow rate 5980.1 l/h (set 6000 l/h, volume 100 l)"
            EXPECT_EQ(seen[i].substr(0, seen[i].find(" (set")), expected[i].substr(0, expected[i].find(" l/h (set")));
        } else {
            EXPECT_EQ(seen[i], expected[i]);
        }
    }
    // The certificate's U beside each result, and an error curve per meter with results.
    EXPECT_EQ(text("document.querySelectorAll('svg.curve').length"), "3");
    EXPECT_EQ(text("document.querySelectorAll('svg.curve g.point').length"), "5");  // meter 3 has none in test 1
    // Row 1 is the table's head, so row 2 is the first meter, and its third cell is the U that the
    // row comparison above left out.
    EXPECT_EQ(text("document.querySelector('#test1 table.results tr:nth-child(2) td:nth-child(3)').textContent "
                   "!== '---'"),
              "true");
    b->screenshot(testOutput("series.png"));
}

TEST_F(WebPagesTest, TheCertificateAndTheCsvDownloadedAreTheCommandsOwn) {
    ASSERT_TRUE(logIn());
    // Fetching inside the page sends the session cookie along. The evaluation hands back text, so
    // the bytes are turned into characters one by one and then into Base64, which survives the way
    // out unchanged.
    const std::string encoded = text(
        "fetch('/series/1/certificate.pdf').then(r => r.arrayBuffer()).then(b => {"
        " const u = new Uint8Array(b); let s = ''; for (let i = 0; i < u.length; ++i) s += String.fromCharCode(u[i]);"
        " return btoa(s); })");
    ASSERT_FALSE(encoded.empty());
    // Base64 turns four characters into three bytes, so a buffer of the encoded length is more
    // than large enough.
    std::vector<unsigned char> pdf(encoded.size());
    int n = EVP_DecodeBlock(pdf.data(), reinterpret_cast<const unsigned char*>(encoded.data()),
                            static_cast<int>(encoded.size()));
    ASSERT_GT(n, 0);
    // EVP_DecodeBlock counts padding as zero bytes, so its result is a multiple of three. Eight
    // characters ending in "==" give 6; taking one off per '=' leaves the 4 real bytes.
    for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '='; --i) --n;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before pdftotext reads it.
    std::ofstream((folder.path / "web.pdf").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), n);

    const Captured made = capture([&](std::FILE* out, std::FILE* err) {
        return certificate::runCertificateCommand({"1", "--output", (folder.path / "command.pdf").string()}, database,
                                                  "TESTS", certificate::CertificateSettings{}, out, err);
    });
    ASSERT_EQ(made.code, 0);
    const std::string fromCommand = pdfText((folder.path / "command.pdf").string());
    // Shows that the extraction gave real text; without this, two empty strings would pass the
    // comparison below.
    EXPECT_NE(fromCommand.find("SN101"), std::string::npos);
    EXPECT_EQ(pdfText((folder.path / "web.pdf").string()), fromCommand);

    // The CSV: every row is one `results csv` writes for the same series.
    const std::string csv = text("fetch('/series/1/series.csv').then(r => r.text())");
    // The filter finds series 1 and 3, so the command writes more than the page's file holds. That
    // is why the page's rows are searched for inside the output and not compared with the whole of
    // it.
    const Captured all = capture([&](std::FILE* out, std::FILE* err) {
        return results::runResultsCommand({"csv", "--serial", "SN101"}, database, "OUTBOX.DB", out, err);
    });
    ASSERT_EQ(all.code, 0);
    // The remarks hold a line break, so a record spans two lines.
    std::string head = all.out.substr(0, all.out.find("\r\n") + 2);
    // Both begin with the byte order mark, which the page's text() decoding drops.
    ASSERT_EQ(head.rfind("\xEF\xBB\xBF", 0), 0u);
    head.erase(0, 3);
    ASSERT_EQ(csv.rfind(head, 0), 0u);
    const std::string rows = csv.substr(head.size());
    EXPECT_NE(all.out.find(rows), std::string::npos) << csv;
    std::size_t records = 0;
    // Counts the beginnings of records, not lines. A match counts only at the very start or after
    // a line break, so the tail of an id such as 11 would not be taken for series 1.
    for (std::size_t at = 0; (at = rows.find("1,BENCH-A,", at)) != std::string::npos; ++at)
        records += at == 0 || rows[at - 1] == '\n';
    EXPECT_EQ(records, 6u);  // two tests of three meters
}

TEST_F(WebPagesTest, NoCertificateOfASeriesThatDoesNotVerify) {
    // An error changed past the program, as the owner of the file could.
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    // The trigger has to go first, as it stands in the way of changing a stored result. Only
    // series 2 is altered, so that series 1 can show below that the refusal concerns the one
    // series and not the database.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER IF EXISTS test_result_kept; UPDATE test_result SET error = 0.5 "
                               "WHERE series_id = 2", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_TRUE(logIn());
    EXPECT_EQ(text("fetch('/series/2/certificate.pdf').then(r => r.status)"), "409");
    EXPECT_EQ(text("fetch('/series/1/certificate.pdf').then(r => r.status)"), "200");
    // Opened as a page this time, because fetch above gave only the status and the reason is in
    // the body.
    ASSERT_TRUE(b->open(view->base + "/series/2/certificate.pdf"));
    EXPECT_NE(text("document.body.textContent").find("does not verify"), std::string::npos);
}

TEST_F(WebPagesTest, BenchTextsHoldingMarkupAreShownAsText) {
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(b->open(view->base + "/series/3"));
    // textContent gives the characters as the reader sees them, so equality with the source means
    // nothing was dropped or escaped twice. The count of child elements then shows that no tag was
    // built from it.
    EXPECT_EQ(text("document.getElementById('remarks').textContent"), scriptRemark);
    EXPECT_EQ(text("document.querySelectorAll('#remarks *').length"), "0");
    EXPECT_EQ(text("document.querySelector('#meters tr:nth-child(3) td:nth-child(2)').textContent"), scriptType);
    // Looks inside main only, where the stored texts are shown; scripts the page itself may carry
    // elsewhere do not count.
    EXPECT_EQ(text("document.querySelectorAll('main script, main img, main b').length"), "0");
    EXPECT_EQ(text("document.title"), "Series 3 - gasbench");
    b->screenshot(testOutput("series-with-markup.png"));
}

TEST_F(WebPagesTest, AMetersPageShowsEverySeriesOfItsSerialNumberOverTime) {
    ASSERT_TRUE(logIn());
    b->evaluate("(document.querySelector('a.serial[href=\"/meters/SN101\"]').click(), 1)");
    ASSERT_TRUE(b->waitFor("location.pathname === '/meters/SN101' && document.getElementById('history')").ok);
    // The first cell of each row is the series' id. Series 2 is missing because its meters are
    // numbered XY.
    EXPECT_EQ(text("Array.from(document.querySelectorAll('#history tr td:first-child')).map(c => c.textContent)"
                   ".join(' ')"),
              "1 3");  // oldest first
    EXPECT_EQ(text("document.querySelector('#history tr:nth-child(2)').textContent.includes('0.80')"), "true");
    b->screenshot(testOutput("meter.png"));
}

// Fills the users page's form and sends it; the page that comes back is
// awaited by its message (the page sent from knows it was sent).
std::string addThroughTheForm(HeadlessChromium& b, const std::string& name, const std::string& password,
                              const std::string& again, const std::string& role) {
    // The mark sits on the window of the page being sent from, and the answer comes with a new
    // window that lacks it. Without it, the message of an earlier attempt could be read as the
    // answer to this one. jsonQuoted makes each value a valid script literal, whatever characters
    // it holds.
    b.evaluate("(window.formSent = true, document.getElementById('new-name').value = " + jsonQuoted(name) +
               ", document.getElementById('new-password').value = " + jsonQuoted(password) +
               ", document.getElementById('new-password-again').value = " + jsonQuoted(again) +
               ", document.getElementById('new-role').value = " + jsonQuoted(role) +
               ", document.getElementById('add-user').click(), 1)");
    return b.waitFor("!window.formSent && document.readyState === 'complete' && document.getElementById('message') && "
                     "document.getElementById('message').textContent").value;
}

TEST_F(WebPagesTest, AnAdministratorAddsUsersOnTheUsersPageAndNobodyElseCan) {
    ASSERT_TRUE(WebViewTest::logIn(*b, view->base, "eva", administratorPassword));
    ASSERT_TRUE(b->open(view->base + "/users"));
    // The second password differs from the first in the case of its last letter only, so the
    // comparison has to be exact.
    EXPECT_EQ(addThroughTheForm(*b, "lena", "spring tide", "spring tidE", "administrator"),
              "The two passwords differ; nothing added.");
    // What was typed stays but the passwords.
    EXPECT_EQ(text("document.getElementById('new-name').value"), "lena");
    EXPECT_EQ(text("document.getElementById('new-role').value"), "administrator");
    EXPECT_EQ(text("document.getElementById('new-password').value"), "");
    // The head and the two users of the fixture: the refused attempt added no row.
    EXPECT_EQ(text("document.querySelectorAll('#users tr').length"), "3");
    EXPECT_EQ(addThroughTheForm(*b, "lena", "spring tide", "spring tide", "administrator"),
              "lena added as administrator.");
    EXPECT_EQ(text("Array.from(document.querySelectorAll('#users tr td:nth-child(-n+2)')).map(c => c.textContent)"
                   ".join(' ')"),
              "ana viewer eva administrator lena administrator");
    EXPECT_EQ(addThroughTheForm(*b, "ana", "x", "x", "administrator"), "There is already a user ana; nothing added.");
    b->screenshot(testOutput("users.png"));

    // A page of another site (another port of this host, the same site to the
    // browser, so the session cookie goes along) posting the form in the
    // administrator's name: it has no form token of her session.
    httplib::Server other;
    other.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content("<form method=post action='" + view->base + "/users'>"
                        "<input name=name value=mallory><input name=password value=x>"
                        "<input name=password_again value=x><input name=role value=administrator>"
                        "<input name=form_token value=guessed></form>"
                        "<script>document.forms[0].submit()</script>",
                        "text/html");
    });
    // Binding comes before the thread starts, so the port is already known when the address is put
    // together.
    const int otherPort = other.bind_to_any_port("127.0.0.1");
    std::thread otherThread([&other] { other.listen_after_bind(); });
    ASSERT_TRUE(b->open("http://127.0.0.1:" + std::to_string(otherPort) + "/"));
    // The port in the address turns from the other server's to the view's once the form has been
    // posted, so the text read is the view's answer.
    const Evaluation forged = b->waitFor("location.port === '" + std::to_string(view->view->port()) +
                                         "' && document.readyState === 'complete' && document.body.textContent");
    // listen_after_bind returns only after stop, so joining first would wait for ever.
    other.stop();
    otherThread.join();
    EXPECT_NE(forged.value.find("not sent by a page of your session; nothing was added"), std::string::npos)
        << forged.value;
    // The table itself is asked, so the outcome does not rest on the wording of the page alone.
    auto db = results::openPlainSql(database, false, 2000);
    EXPECT_FALSE(web::findUser(*db, "mallory"));

    // The new administrator logs in; a viewer neither sees the page nor may post.
    auto lena = browser();
    ASSERT_TRUE(WebViewTest::logIn(*lena, view->base, "lena", "spring tide"));
    EXPECT_EQ(lena->evaluate("document.querySelector('nav a[href=\"/users\"]') !== null").value, "true");
    ASSERT_TRUE(logIn());
    EXPECT_EQ(text("document.querySelector('nav a[href=\"/users\"]') === null"), "true");
    ASSERT_TRUE(b->open(view->base + "/users"));
    EXPECT_EQ(text("document.querySelector('.message').textContent"), "Only an administrator sees the users.");
    // The token is a valid one from the viewer's own page, so the 403 comes from the role and not
    // from the check of the form.
    EXPECT_EQ(text("fetch('/users', {method: 'POST', body: new URLSearchParams({form_token: "
                   "document.querySelector('input[name=form_token]').value, name: 'otto', password: 'x', "
                   "password_again: 'x', role: 'administrator'})}).then(r => r.status)"),
              "403");
    EXPECT_FALSE(web::findUser(*db, "otto"));
    EXPECT_EQ(web::allUsers(*db).size(), 3u);
}

TEST_F(WebPagesTest, TheRawObservationsOfEachRunAreThoseOfResultsShow) {
    const Captured show = capture([&](std::FILE* out, std::FILE* err) {
        return results::runResultsCommand({"show", "1"}, database, "OUTBOX.DB", out, err);
    });
    ASSERT_EQ(show.code, 0);
    // Per run its figures in the page's order of columns, then per meter of
    // the run its row, as results show prints them.
    const std::regex runHead(R"(^  Run (\d+) of \d+, measured \(UTC\) (\S+): (\d+) s, mean flow rate (\S+) l/h$)");
    // The groups of these patterns are the figures in printed order, and the loop below puts them
    // together in the order of the page's columns. A change to the wording of results show leaves
    // its line unmatched, which the counts or comparisons after the loop then report.
    const std::regex means(R"(^    means: bell (\S+) C (\S+) mbar, inlet (\S+) C, outlet (\S+) C, atmospheric (\S+) mbar$)");
    const std::regex counts(R"(^    (\S+) l per pulse, (\d+) test pulses for (\S+) l, bell counter (\d+) \.\. (\d+)$)");
    const std::regex readings(R"(^    bell reading (\S+) l \.\. (\S+) l$)");
    const std::regex meterRow(R"(^    +([123]) +(.*)$)");
    const std::regex leakage(R"(^Leakage test\.+: (\S+) l lost in (\d+) s, ended \(UTC\) (\S+)$)");
    std::vector<std::string> runs, meters;
    std::string run, seconds, leak;
    for (const std::string& line : lines(show.out)) {
        std::smatch m;
        if (std::regex_match(line, m, leakage)) {
            leak = "Leakage test in force: " + m.str(3) + ", " + m.str(2) + " s, " + m.str(1) + " l lost.";
        } else if (line.rfind("Test ", 0) == 0) {
            // An empty run switches the meter pattern off. The test's own rows also begin with a
            // meter number and could otherwise be taken for rows of the previous run.
            run.clear();  // the test's own rows follow, then its runs
        } else if (std::regex_match(line, m, runHead)) {
            run = m.str(1);
            // Kept for later, because the page has the duration after the means, which results
            // show prints on the next line.
            seconds = m.str(3);
            runs.push_back(run + " " + m.str(2) + " " + m.str(4));
        } else if (std::regex_match(line, m, means)) {
            runs.back() += " " + m.str(1) + " " + m.str(2) + " " + m.str(3) + " " + m.str(4) + " " + m.str(5) + " " + seconds;
        } else if (std::regex_match(line, m, counts)) {
            runs.back() += " " + m.str(1) + " " + m.str(2) + " " + m.str(3) + " " + m.str(4) + " " + m.str(5);
        } else if (std::regex_match(line, m, readings)) {
            runs.back() += " " + m.str(1) + " " + m.str(2);
        } else if (!run.empty() && std::regex_match(line, m, meterRow)) {
            std::istringstream in(m.str(2));
            std::vector<std::string> c;
            for (std::string word; in >> word;) c.push_back(word);
            // A full row has at least the error, two readings, volume and loss; anything shorter
            // is some other line that happens to begin with 1, 2 or 3.
            if (c.size() < 5) continue;
            // show: error, then (first, last, pulses | initial, final), volume, loss
            const std::size_t n = c.size();
            // Moves volume and loss forward from the end. With six words "e a b p v l" this gives
            // run, meter, e, v, l, and the loop then adds a, b and p; with five words there are
            // just two readings to add.
            std::string row = run + " " + m.str(1) + " " + c[0] + " " + c[n - 2] + " " + c[n - 1];
            for (std::size_t i = 1; i + 2 < n; ++i) row += " " + c[i];
            meters.push_back(row);
        }
    }
    ASSERT_EQ(runs.size(), 3u) << show.out;  // two automatic runs of test 1, one manual of test 3
    ASSERT_EQ(meters.size(), 9u) << show.out;

    ASSERT_TRUE(logIn());
    ASSERT_TRUE(b->open(view->base + "/series/1"));
    // Rows whose first cell is not a TD are headings and are left out. The rest come in document
    // order over all sections, the order in which results show lists the runs.
    auto rowsOf = [&](const std::string& table) {
        std::vector<std::string> out = lines(text(
            "Array.from(document.querySelectorAll('section.runs table." + table + " tr')).filter(r => r.cells[0]."
            "tagName === 'TD').map(r => Array.from(r.cells).map(c => c.textContent).join(' ')).join('\\n')"));
        for (std::string& l : out) l = collapsed(l);
        return out;
    };
    EXPECT_EQ(rowsOf("runs"), runs);
    EXPECT_EQ(rowsOf("run-meters"), meters);
    EXPECT_EQ(text("document.getElementById('leakage').textContent"), leak);
    // Three runs but two sections: the runs are grouped by test, and a test without runs has no
    // section.
    EXPECT_EQ(text("document.querySelectorAll('section.runs').length"), "2");
    b->screenshot(testOutput("series-observations.png"));

    // A series stored before the runs were kept with it says so.
    results::StoredSeries older = sampleSeries("BENCH-C", "12059803", "OL", "2026-12-23T08:00:00Z");
    // Made to look like an older record by its form version and by having neither runs nor leakage
    // test. It is stored while the view is running, so the page also shows that a new series is
    // found without a restart.
    older.formVersion = 3;
    for (results::TestResult& t : older.tests) t.runs.clear();
    older.leakage = {};
    const std::int64_t id = store(older);
    ASSERT_TRUE(b->open(view->base + "/series/" + std::to_string(id)));
    EXPECT_EQ(text("document.querySelectorAll('section.runs').length"), "0");
    EXPECT_EQ(text("document.getElementById('leakage').textContent"),
              "This series was stored before the runs' observations and the leakage test were kept with it.");
}

}  // namespace
