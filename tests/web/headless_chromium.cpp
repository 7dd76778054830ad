/*
 * Starts a browser as a child process and drives one page of it with JSON messages over two pipes.
 * The constructor forks it, creates a page and attaches to it; the session id from that last
 * answer goes into later page commands and is what started() looks at. Messages pass through
 * command(), which sends one and reads until the answer with its own id arrives, dropping what
 * comes between. evaluate() builds on command(), waitFor() on evaluate(), and open() on command()
 * and waitFor(). A silent or lost browser shows as an empty answer, which these turn into false or
 * a problem text.
 */
#include "web/headless_chromium.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// No answer of the browser for this long is a browser that hangs.
constexpr int answerLimitMs = 90000;

// Takes code points below 0x10000; jsonValue() writes the four-byte ones itself. U+00E9, for
// example, becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') out += '\\', out += ch;
        else if (ch == '\n') out += "\\n";
        else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else out += ch;
    }
    return out + "\"";
}

// A text search, not a parser: the first "key": at any depth wins, and the value must follow the
// colon without a blank.
std::string jsonValue(const std::string& json, const std::string& key) {
    const std::string pattern = "\"" + key + "\":";
    const std::size_t at = json.find(pattern);
    if (at == std::string::npos) return "";
    std::size_t i = at + pattern.size();
    if (i >= json.size()) return "";
    // A bare value runs to the next comma or closing bracket: "id" in {"id":7,"x":1} gives 7. An
    // object or array would be cut at its first such character.
    if (json[i] != '"') {
        std::size_t end = json.find_first_of(",}]", i);
        return json.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    std::string out;
    for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        const char e = json[++i];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'r') out += '\r';
        else if (e == 'b') out += '\b';
        else if (e == 'f') out += '\f';
        else if (e == 'u') {
            unsigned c = static_cast<unsigned>(std::stoul(json.substr(i + 1, 4), nullptr, 16));
            i += 4;
            if (c >= 0xD800 && c < 0xDC00 && json.compare(i + 1, 2, "\\u") == 0) {
                const unsigned low = static_cast<unsigned>(std::stoul(json.substr(i + 3, 4), nullptr, 16));
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
                continue;
            }
            appendUtf8(out, c);
        } else out += e;
    }
    return out;
}

std::string HeadlessChromium::binary() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    // After the last entry, at becomes size() + 1, which ends the loop. An earlier folder wins
    // over a later one, whichever of the two names it holds.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = dirs.substr(at, end - at) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        at = end + 1;
    }
    return "";
}

HeadlessChromium::HeadlessChromium(const std::string& profileFolder) {
    const std::string browser = binary();
    // Both descriptors are still -1 here, so command() answers "" at once and started() stays
    // false; the caller has to ask.
    if (browser.empty()) return;
    int commands[2], answers[2];
    // Close-on-exec keeps the parent's ends out of the browser, which would otherwise hold its own
    // command pipe open.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
    std::vector<std::string> args{browser,
                                  "--headless",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--disable-extensions",
                                  "--disable-dev-shm-usage",
                                  "--window-size=1280,1000",
                                  "--remote-debugging-pipe",
                                  "--user-data-dir=" + profileFolder};
    // The browser's own sandbox needs a user other than root.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(commands[0], 3);
        ::dup2(answers[1], 4);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        // The pointers lead into the strings of args, which live until execv replaces the process.
        // If execv fails, _exit leaves without running the exit handlers or flushing the buffers
        // copied from the parent.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // With the child's ends closed in this process, the browser's exit makes read() return 0 in
    // command() instead of leaving it to the time limit. Both are stored before the fork is
    // checked, so that the destructor closes them after a failed fork too.
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
    if (pid_ < 0) return;
    // These two commands are for the browser itself, hence no session. With flatten, the session
    // id stands at the top level of later messages, where command() puts it.
    const std::string created = command("Target.createTarget", "{\"url\":\"about:blank\"}", false);
    const std::string target = jsonValue(created, "targetId");
    if (target.empty()) return;
    const std::string attached =
        command("Target.attachToTarget", "{\"targetId\":" + jsonQuoted(target) + ",\"flatten\":true}", false);
    session_ = jsonValue(attached, "sessionId");
    command("Page.enable", "{}");
}

HeadlessChromium::~HeadlessChromium() {
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    // The check matters: kill() with -1 would signal every process this user may signal. waitpid
    // then reaps the child, so no zombie stays.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string HeadlessChromium::command(const std::string& method, const std::string& params, bool inSession) {
    if (toBrowser_ < 0) return "";
    // Ids are not reused, so a late answer to a command that was given up is skipped rather than
    // taken for the next one's.
    const int id = nextId_++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonQuoted(method) +
                          ",\"params\":" + params;
    if (inSession && !session_.empty()) message += ",\"sessionId\":" + jsonQuoted(session_);
    message += "}";
    message.push_back('\0');
    // A pipe may take just a part of a long message.
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t n = ::write(toBrowser_, message.data() + sent, message.size() - sent);
        if (n <= 0) return "";
        sent += static_cast<std::size_t>(n);
    }
    // The answer must begin with its id. The comma keeps id 1 from matching an answer that begins
    // {"id":12,.
    const std::string idKey = "{\"id\":" + std::to_string(id) + ",";
    while (true) {
        // One read may bring half a message or several; what is left over stays in pending_ for
        // the next round or the next command.
        const std::size_t end = pending_.find('\0');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (answer.rfind(idKey, 0) == 0) return answer;
            continue;  // an event, or the answer to another command
        }
        pollfd p{fromBrowser_, POLLIN, 0};
        // The limit is for one silence, not for the whole command: whatever arrives starts it
        // anew.
        if (::poll(&p, 1, answerLimitMs) <= 0) return "";
        char buffer[65536];
        const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
        if (n <= 0) return "";
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

Evaluation HeadlessChromium::evaluate(const std::string& expression) {
    // Promise.resolve takes plain values and Promises alike. Strings come back as they are, others
    // as JSON, so true gives "true". The expression stands as an argument, so one with a comma at
    // its top level needs its own parentheses.
    const std::string wrapped =
        "Promise.resolve(" + expression + ").then(v => typeof v === 'string' ? v : JSON.stringify(v))";
    const std::string answer = command("Runtime.evaluate", "{\"expression\":" + jsonQuoted(wrapped) +
                                                               ",\"awaitPromise\":true,\"returnByValue\":true}");
    Evaluation e;
    // Page text holding these words does not match, since quotes inside a JSON string are escaped.
    if (answer.empty()) {
        e.problem = "no answer from the browser";
    } else if (answer.find("\"exceptionDetails\"") != std::string::npos || answer.find("\"error\":") != std::string::npos) {
        e.problem = answer.substr(0, 600);
    } else {
        e.ok = true;
        e.value = jsonValue(answer, "value");
    }
    return e;
}

bool HeadlessChromium::open(const std::string& url) {
    const std::string answer = command("Page.navigate", "{\"url\":" + jsonQuoted(url) + "}");
    if (answer.empty() || answer.find("errorText") != std::string::npos) return false;
    // The blank page the browser starts with is complete as well, so its address is ruled out.
    return waitFor("document.readyState === 'complete' && location.href !== 'about:blank'").ok;
}

Evaluation HeadlessChromium::waitFor(const std::string& expression, int limitMs) {
    // An expression that throws, say on an element not there yet, counts as not yet true and is
    // tried again after 50 ms. It is looked at before the clock, so at least once even with a
    // limit of 0. The words 'not seen' are what the loop below knows a timeout by.
    const std::string waiting = "new Promise((resolve, reject) => { const until = Date.now() + " +
                                std::to_string(limitMs) + "; const look = () => { let v; try { v = (" + expression +
                                "); } catch (e) { v = undefined; } if (v) resolve(v); else if (Date.now() > until) "
                                "reject(new Error('not seen: ' + " + jsonQuoted(expression) +
                                ")); else setTimeout(look, 50); }; look(); })";
    // A navigation under way destroys the page the wait runs in: it is begun
    // again in the new page, a bounded number of times.
    Evaluation e;
    // Each attempt sets its own deadline in the page, so limitMs starts again after a navigation.
    for (int attempt = 0; attempt < 20; ++attempt) {
        e = evaluate(waiting);
        if (e.ok || e.problem.find("not seen") != std::string::npos || e.problem == "no answer from the browser")
            return e;
        // The context went with the page: wait in the page that replaced it.
        evaluate("new Promise(r => { if (document.readyState === 'complete') r(1); else addEventListener('load', () => r(1)); })");
    }
    return e;
}

bool HeadlessChromium::screenshot(const std::string& pngPath) {
    const std::string answer = command("Page.captureScreenshot", "{\"format\":\"png\",\"captureBeyondViewport\":true}");
    const std::string data = jsonValue(answer, "data");
    if (data.empty()) return false;
    // Base64 gives three bytes for four characters, so the text's length is room enough.
    std::vector<unsigned char> png(data.size());
    const int n = EVP_DecodeBlock(png.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()));
    if (n < 0) return false;
    // The decoder counts padding as data: "QUI=" gives n = 3, and its one '=' brings the size down
    // to the 2 bytes of "AB".
    std::size_t size = static_cast<std::size_t>(n);
    for (std::size_t i = data.size(); i > 0 && data[i - 1] == '='; --i) --size;  // padding decodes to zeros
    std::filesystem::create_directories(std::filesystem::path(pngPath).parent_path());
    std::ofstream out(pngPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}
