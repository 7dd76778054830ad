/*
 * Answers the web view's requests through the handlers of one httplib server. bind() chooses plain
 * or TLS, installs the handlers and takes the port; serve() then blocks in the listening loop
 * until stop() is called. A request first meets the session check, then its handler; the handlers
 * of the data pages get the session's user and borrow or open a database connection before they
 * fill the response. Handlers run on several threads at once and share one Parts: the sessions,
 * the series index and two pools of idle connections.
 */
#include "web/web_server.h"

#include "certificate/certificate_command.h"
#include "results/chain_check.h"
#include "results/live_state.h"
#include "results/plain_sql.h"
#include "results/results_backend.h"
#include "results/series_csv.h"
#include "results/stored_values.h"
#include "web/pages.h"
#include "web/password_hash.h"
#include "web/series_index.h"
#include "web/sessions.h"
#include "web/static_assets.h"
#include "web/user_store.h"

#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

namespace web {

namespace {

const char* const cookieName = "gasbench_session";
// Inline scripts and styles are refused by this policy: a page has to take both from /static.
const char* const securityPolicy =
    "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";
constexpr int databaseTimeoutMs = 5000;

std::string sessionToken(const httplib::Request& req) {
    const std::string cookies = req.get_header_value("Cookie");
    const std::string key = std::string(cookieName) + "=";
    for (std::size_t at = 0; at < cookies.size();) {
        std::size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        // The blanks after a semicolon are skipped. In "a=1; gasbench_session=ff" the second round
        // has at 4, start 5 and end 24, and the value is the 2 characters from 22. A part of
        // blanks only puts start at or past end and fails the test.
        std::size_t start = cookies.find_first_not_of(' ', at);
        // The key's own = sign keeps a cookie whose name merely begins alike from matching. The
        // key holds no semicolon, so a match lies before end and the length cannot go below zero.
        if (start < end && cookies.compare(start, key.size(), key) == 0) return cookies.substr(start + key.size(), end - start - key.size());
        at = end + 1;
    }
    return "";
}

// The whole text must be a positive number that fits 64 bits: "12x", "0" and twenty nines are
// refused. id may be changed even then, so a caller sets it again or gives up.
bool idOf(const std::string& text, std::int64_t& id) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id > 0;
}

// Checks the form YYYY-MM-DD, not whether the day exists.
bool isDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9') return false;
    return true;
}

}  // namespace

// Splits at the last colon, since an IPv6 address has its own: "[::1]:8080" gives "::1" and 8080.
// Port 0 is accepted and lets bind() take any free port. The outputs may be written although false
// is returned.
bool splitListen(const std::string& listen, std::string& address, int& port) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    address = listen.substr(0, colon);
    if (address.front() == '[') {
        if (address.back() != ']') return false;
        address = address.substr(1, address.size() - 2);
    }
    const std::string p = listen.substr(colon + 1);
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    return !address.empty() && ec == std::errc() && end == p.data() + p.size() && port >= 0 && port <= 65535;
}

// What the handlers share. They hold a pointer to this object, so it must stay where it is and
// outlive the server's threads.
struct WebView::Parts {
    WebSettings settings;
    std::string database;
    certificate::CertificateSettings certificate;
    Sessions sessions;
    std::unique_ptr<httplib::Server> server;
    int port = 0;
    bool tls = false;

    // Guards both pools, and is held only to take or return a connection, not while one is opened
    // or used.
    std::mutex poolMutex;
    std::vector<std::unique_ptr<results::ResultsBackend>> idle;
    std::vector<std::unique_ptr<results::PlainSql>> idlePlain;  // for the live states, polled by every benches page
    SeriesIndex index;

    // Minutes become microseconds in 64 bits: from 36 minutes on, 2'160'000'000, the product no
    // longer fits a 32-bit int. The index gets its own copy of the database setting for opening
    // connections.
    Parts(const WebSettings& s, const std::string& db, const certificate::CertificateSettings& c,
          std::function<std::int64_t()> nowUs)
        : settings(s), database(db), certificate(c),
          sessions(std::move(nowUs), static_cast<std::int64_t>(s.sessionMinutes) * 60'000'000),
          index([db] { return results::openResultsDatabase(db, false); }) {}

    // A connection of a pool for the length of one request: one kept from
    // an earlier request, or a new one.
    template <typename Db>
    struct Lease {
        std::mutex& mutex;
        std::vector<std::unique_ptr<Db>>& pool;
        std::unique_ptr<Db> db;
        template <typename Open>
        Lease(std::mutex& m, std::vector<std::unique_ptr<Db>>& kept, Open open) : mutex(m), pool(kept) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!pool.empty()) {
                    db = std::move(pool.back());
                    pool.pop_back();
                }
            }
            // Opened outside the lock, so that a slow database does not hold up requests returning
            // theirs. If it throws, the lease was never made and nothing goes back to the pool.
            if (!db) db = open();
        }
        ~Lease() {
            if (!db) return;
            std::lock_guard<std::mutex> lock(mutex);
            pool.push_back(std::move(db));
        }
        void drop() { db.reset(); }  // a connection that failed is not given back
    };

    std::optional<SessionUser> userOf(const httplib::Request& req) {
        const std::string token = sessionToken(req);
        return token.empty() ? std::nullopt : sessions.find(token);
    }

    static PageUser pageUser(const SessionUser& u) {
        return PageUser{u.name, u.role == Role::administrator, u.formToken};
    }

    static void html(httplib::Response& res, const std::string& body, int status = 200) {
        res.status = status;
        res.set_header("Cache-Control", "no-store");
        res.set_content(body, "text/html; charset=utf-8");
    }

    void problem(httplib::Response& res, const SessionUser& u, int status, const std::string& title,
                 const std::string& message) {
        html(res, problemHtml(pageUser(u), title, message), status);
    }

    // Runs a page's work on a connection of the pool; a database that
    // cannot be read gives a page that says so.
    template <typename Work>
    void withDatabase(httplib::Response& res, const SessionUser& u, Work work) {
        try {
            Lease<results::ResultsBackend> lease(poolMutex, idle,
                                                 [this] { return results::openResultsDatabase(database, false); });
            try {
                work(*lease.db);
            } catch (...) {
                // Whatever the failure, the connection's state is no longer known, so it must not
                // serve a later request.
                lease.drop();
                throw;
            }
        } catch (const results::NoDatabase& e) {
            problem(res, u, 503, "No results database", e.what());
        } catch (const std::exception& e) {
            problem(res, u, 503, "The results database cannot be read", e.what());
        }
    }

    void login(const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.get_param_value("name"), password = req.get_param_value("password");
        // Asked before the password is looked at, so a locked name gets the same answer even with
        // the right one, and no hash is spent on it.
        if (sessions.locked(name)) {
            html(res, loginHtml("Too many failed logins: this name is locked for a minute.", name), 403);
            return;
        }
        std::optional<WebUser> user;
        try {
            auto db = results::openPlainSql(database, false, databaseTimeoutMs);
            user = findUser(*db, name);
        } catch (const std::exception& e) {
            html(res, loginHtml(std::string("The results database cannot be read: ") + e.what(), name), 503);
            return;
        }
        // An unknown name costs the same hash as a known one.
        static const std::string noUser = hashPassword("no such user");
        // The hash is checked before user is tested, so an unknown name cannot skip the work. The
        // test of user still refuses it, even with the password noUser was made from. noUser is
        // static: its own hash is made once, at the first login that gets this far.
        const bool right = passwordMatches(password, user ? user->passwordHash : noUser) && user;
        if (!right) {
            sessions.loginFailed(name);
            html(res, loginHtml("Wrong name or password.", name), 403);
            return;
        }
        const std::string token = sessions.open(SessionUser{user->name, user->role, {}});
        // Max-Age is in seconds and the session's life in microseconds, both from the same
        // setting, so that cookie and session end together: 30 minutes are 1800 here.
        std::string cookie = std::string(cookieName) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                             std::to_string(settings.sessionMinutes * 60);
        // A browser may not send a Secure cookie over plain http, so there it is left off.
        if (tls) cookie += "; Secure";
        res.set_header("Set-Cookie", cookie);
        // 303 makes the browser fetch the list by GET, so a reload does not post the password
        // again.
        res.set_redirect("/series", 303);
    }

    void seriesList(const httplib::Request& req, httplib::Response& res, const SessionUser& u) {
        ListFilter f{req.get_param_value("bench"), req.get_param_value("serial"), req.get_param_value("from"),
                     req.get_param_value("to"), req.get_param_value("verdict")};
        // A malformed date counts as none given.
        if (!f.from.empty() && !isDate(f.from)) f.from.clear();
        if (!f.to.empty() && !isDate(f.to)) f.to.clear();
        std::int64_t pageNo = 1;
        // A text like "3x" has left 3 behind, hence the 1 again.
        if (!idOf(req.get_param_value("page"), pageNo)) pageNo = 1;
        withDatabase(res, u, [&](results::ResultsBackend& db) {
            // Refreshed first, so that a series stored since the last listing is on the page. Page
            // 3 then starts at row 2 * seriesPerPage. The chain check runs apart from the request,
            // so the page shows whatever state it has reached.
            index.refresh(db);
            ListPage page = index.page(f, static_cast<std::size_t>(pageNo - 1) * seriesPerPage, seriesPerPage);
            html(res, seriesListHtml(pageUser(u), page, f, static_cast<std::size_t>(pageNo), index.chains()));
        });
    }

    void series(const httplib::Request& req, httplib::Response& res, const SessionUser& u) {
        std::int64_t id = 0;
        // The route lets digits of any length through; a number past 64 bits ends here as not
        // found.
        if (!idOf(req.matches[1], id)) return problem(res, u, 404, "No such series", "");
        withDatabase(res, u, [&](results::ResultsBackend& db) {
            const std::optional<results::StoredSeries> s = db.load(id);
            if (!s) return problem(res, u, 404, "No such series", "No series " + std::to_string(id) + " is stored.");
            // The route's optional second group: empty for the page itself.
            const std::string kind = req.matches.size() > 2 ? std::string(req.matches[2]) : std::string();
            if (kind.empty()) return html(res, seriesHtml(pageUser(u), *s, certificate));
            // A download's name from a result file name of F6's form only.
            const std::string base = results::isResultFileName(s->resultFile) ? s->resultFile : std::to_string(id);
            if (kind == "/series.csv") {
                res.set_header("Content-Disposition", "attachment; filename=\"" + base + ".csv\"");
                res.set_content(results::seriesCsvHeader() + results::seriesCsvRows(*s), "text/csv; charset=utf-8");
                return;
            }
            // As the certificate command: none from a series that does not verify.
            const std::vector<std::string> problems = results::seriesProblems(db, *s);
            if (!problems.empty()) {
                std::string why = "Series " + std::to_string(id) + " does not verify; no certificate:";
                for (const std::string& p : problems) why += " " + p + ".";
                return problem(res, u, 409, "No certificate", why);
            }
            // Made in memory: no file of the certificate anywhere on the server.
            std::string pdf, why;
            if (!certificate::seriesCertificatePdf(*s, certificate, pdf, why))
                return problem(res, u, 500, "No certificate", why);
            res.set_header("Content-Disposition", "inline; filename=\"" + base + ".pdf\"");
            res.set_content(pdf, "application/pdf");
        });
    }

    void meter(const httplib::Request& req, httplib::Response& res, const SessionUser& u) {
        const std::string serial = req.matches[1];
        withDatabase(res, u, [&](results::ResultsBackend& db) {
            index.refresh(db);
            std::vector<results::StoredSeries> found;
            // The index knows which series the serial has, and only those are loaded in full,
            // oldest first. One that load() does not find is left out.
            for (const IndexedSeries& s : index.ofSerial(serial))
                if (auto loaded = db.load(s.summary.id)) found.push_back(std::move(*loaded));
            html(res, meterHtml(pageUser(u), trimmed(serial), found));
        });
    }

    // The live states, on a connection kept from an earlier request: every
    // benches page open asks each second, and opening a connection (SQLite
    // reads the whole schema again) costs more than the read itself.
    std::vector<results::LiveStateRow> liveStates() {
        Lease<results::PlainSql> lease(poolMutex, idlePlain,
                                       [this] { return results::openPlainSql(database, false, databaseTimeoutMs); });
        try {
            return results::readLiveStates(*lease.db);
        } catch (...) {
            // Dropped as in withDatabase(), but the error is passed on: the page and the JSON
            // answer it differently.
            lease.drop();
            throw;
        }
    }

    void install(httplib::Server& s) {
        // httplib keeps a thread on a connection as long as it is open, so these 64 threads bound
        // the connections served at once, and an idle one is let go after 2 seconds.
        s.new_task_queue = [] { return new httplib::ThreadPool(64); };
        s.set_keep_alive_timeout(2);
        s.set_read_timeout(10, 0);
        s.set_payload_max_length(64 * 1024);
        // Set once here and not in each handler, so that a new handler has them too.
        s.set_default_headers({{"Content-Security-Policy", securityPolicy},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"},
                               {"X-Frame-Options", "DENY"}});
        // Nothing but the login page and its style sheet without a session.
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/login" || req.path == "/static/style.css") return httplib::Server::HandlerResponse::Unhandled;
            if (userOf(req)) return httplib::Server::HandlerResponse::Unhandled;
            // A page asked for goes to the login. A path with a dot, such as /benches/state.json,
            // gets 401 instead, because a script's fetch would follow a redirect and take the
            // login page for its answer. A posted form gets 401 too.
            if (req.method == "GET" && req.path.find('.') == std::string::npos) {
                res.set_redirect("/login", 303);
            } else {
                res.status = 401;
                res.set_content("log in first\n", "text/plain");
            }
            return httplib::Server::HandlerResponse::Handled;
        });
        s.Get("/login", [](const httplib::Request&, httplib::Response& res) { html(res, loginHtml("", "")); });
        s.Post("/login", [this](const httplib::Request& req, httplib::Response& res) { login(req, res); });
        s.Post("/logout", [this](const httplib::Request& req, httplib::Response& res) {
            // The pre-routing handler has already asked for a session; one that ended since then
            // skips the token test and still has its cookie cleared.
            const std::optional<SessionUser> u = userOf(req);
            if (u && !formTokenMatches(*u, req.get_param_value("form_token"))) {
                res.status = 403;
                res.set_content("not a form of this session\n", "text/plain");
                return;
            }
            sessions.close(sessionToken(req));
            // The same name and path as at the login, or the browser would keep the old cookie.
            res.set_header("Set-Cookie", std::string(cookieName) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
            res.set_redirect("/login", 303);
        });
        s.Get("/static/style.css", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(assets::styleSheet, "text/css; charset=utf-8");
        });
        s.Get("/static/live.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(assets::liveScript, "text/javascript; charset=utf-8");
        });
        // Makes a route's handler from a member function. The session is looked up again because
        // the pre-routing handler passes no user on.
        auto page = [this](void (Parts::*handler)(const httplib::Request&, httplib::Response&, const SessionUser&)) {
            return [this, handler](const httplib::Request& req, httplib::Response& res) {
                if (const std::optional<SessionUser> u = userOf(req)) (this->*handler)(req, res, *u);
            };
        };
        s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/series", 303); });
        s.Get("/series", page(&Parts::seriesList));
        s.Get(R"(/series/(\d+)(/certificate\.pdf|/series\.csv)?)", page(&Parts::series));
        s.Get(R"(/meters/(.+))", page(&Parts::meter));
        s.Get("/benches", page(&Parts::benches));
        s.Get("/benches/state.json", page(&Parts::benchesState));
        s.Get("/users", page(&Parts::users));
        s.Post("/users", page(&Parts::addUserFromForm));
    }

    void benches(const httplib::Request&, httplib::Response& res, const SessionUser& u) {
        try {
            html(res, benchesHtml(pageUser(u), liveStates()));
        } catch (const std::exception& e) {
            problem(res, u, 503, "The results database cannot be read", e.what());
        }
    }

    void benchesState(const httplib::Request&, httplib::Response& res, const SessionUser&) {
        try {
            res.set_header("Cache-Control", "no-store");
            // The states are read before the content is set, so a failure leaves only the error
            // text; the script asks again after 5 seconds.
            res.set_content(benchesJson(liveStates()), "application/json");
        } catch (const std::exception& e) {
            res.status = 503;
            res.set_content(e.what(), "text/plain");
        }
    }

    void users(const httplib::Request&, httplib::Response& res, const SessionUser& u) {
        // The role is the one read at the login: a change of it in the database counts from the
        // next login.
        if (u.role != Role::administrator)
            return problem(res, u, 403, "Users", "Only an administrator sees the users.");
        try {
            auto db = results::openPlainSql(database, false, databaseTimeoutMs);
            html(res, usersHtml(pageUser(u), allUsers(*db)));
        } catch (const std::exception& e) {
            problem(res, u, 503, "The results database cannot be read", e.what());
        }
    }

    // The users page's form: the one thing the view writes, and only for an
    // administrator, from a form of the administrator's own session.
    void addUserFromForm(const httplib::Request& req, httplib::Response& res, const SessionUser& u) {
        if (u.role != Role::administrator)
            return problem(res, u, 403, "Users", "Only an administrator adds users.");
        if (!formTokenMatches(u, req.get_param_value("form_token")))
            return problem(res, u, 403, "Users",
                           "This form was not sent by a page of your session; nothing was added. Open the users "
                           "page again.");
        UserForm form;
        form.name = req.get_param_value("name");
        const std::string password = req.get_param_value("password");
        const bool knownRole = roleFromText(req.get_param_value("role"), form.role);
        // Refused until the insert succeeds. Each check below leaves a message, and a message
        // keeps the database from being written.
        form.refused = true;
        int status = 400;
        if (!isUserName(form.name)) form.message = "A name has 1 to 64 characters and no control character.";
        else if (!knownRole) form.message = "The role is viewer or administrator.";
        else if (password.empty()) form.message = "No password given; nothing added.";
        else if (password != req.get_param_value("password_again"))
            form.message = "The two passwords differ; nothing added.";
        try {
            if (form.message.empty()) {
                auto db = results::openPlainSql(database, true, databaseTimeoutMs);
                // A taken name is decided by the insert itself, so of two administrators adding it
                // at once one succeeds and the other gets 409.
                if (addUser(*db, WebUser{form.name, form.role, hashPassword(password), ""})) {
                    form.message = form.name + " added as " + roleText(form.role) + ".";
                    form.refused = false;
                    status = 200;
                    // The form comes back empty after a success; on a refusal the name stays in
                    // it.
                    form.name.clear();
                    form.role = Role::viewer;
                } else {
                    form.message = "There is already a user " + form.name + "; nothing added.";
                    status = 409;
                }
            }
            auto db = results::openPlainSql(database, false, databaseTimeoutMs);
            html(res, usersHtml(pageUser(u), allUsers(*db), form), status);
        } catch (const std::exception& e) {
            problem(res, u, 503, "The user was not added", e.what());
        }
    }
};

WebView::WebView(const WebSettings& settings, const std::string& databaseSetting,
                 const certificate::CertificateSettings& certificate, std::function<std::int64_t()> nowUs)
    : parts_(std::make_unique<Parts>(settings, databaseSetting, certificate, std::move(nowUs))) {}

// stop() ends the listening loop but does not join the thread in serve(); its owner does that
// before the view goes, since the handlers use parts_.
WebView::~WebView() { stop(); }

bool WebView::bind(std::string& problem) {
    Parts& p = *parts_;
    std::string address;
    int port = 0;
    if (!splitListen(p.settings.listen, address, port)) {
        problem = "--listen takes ADDRESS:PORT, not " + p.settings.listen;
        return false;
    }
    // One of the two without the other is refused, not served without TLS.
    if (p.settings.tlsCertificate.empty() != p.settings.tlsKey.empty()) {
        problem = "web_tls_certificate and web_tls_key go together";
        return false;
    }
    if (!p.settings.tlsCertificate.empty()) {
        auto tlsServer = std::make_unique<httplib::SSLServer>(p.settings.tlsCertificate.c_str(), p.settings.tlsKey.c_str());
        // The constructor does not throw on a file it cannot use; is_valid() tells.
        if (!tlsServer->is_valid()) {
            problem = "the TLS certificate " + p.settings.tlsCertificate + " or key " + p.settings.tlsKey +
                      " cannot be used";
            return false;
        }
        p.server = std::move(tlsServer);
        p.tls = true;
    } else {
        p.server = std::make_unique<httplib::Server>();
    }
    // Before the port is taken, so that no request finds the server without its session check.
    p.install(*p.server);
    if (port == 0) {
        p.port = p.server->bind_to_any_port(address);
        // bind_to_any_port gives -1 when it fails, and a failed bind_to_port leaves the initial 0;
        // both end at the test below.
        if (p.port < 0) p.port = 0;
    } else if (p.server->bind_to_port(address, port)) {
        p.port = port;
    }
    if (p.port <= 0) {
        problem = "cannot listen on " + p.settings.listen;
        return false;
    }
    return true;
}

int WebView::port() const { return parts_->port; }
bool WebView::tls() const { return parts_->tls; }

void WebView::serve() {
    if (parts_->server) parts_->server->listen_after_bind();
}

// Comes from another thread, since serve() blocks its own; the destructor calls it again.
void WebView::stop() {
    if (parts_ && parts_->server) parts_->server->stop();
}

}  // namespace web
