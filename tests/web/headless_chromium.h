// Debian's chromium without a window, driven through its DevTools protocol
// on a pipe (--remote-debugging-pipe: NUL-terminated JSON messages on the
// browser's descriptors 3 and 4), for tests that look at the web view as a
// person does: pages loaded, forms filled, text read, screenshots taken.
// Every wait is for an answer of the browser; a condition is awaited inside
// the page, which answers once it holds or its own time limit has passed.
#pragma once
#include <sys/types.h>

#include <string>

struct Evaluation {
    bool ok = false;      // no exception in the page
    std::string value;    // the result as a string (JSON.stringify'd when not one)
    std::string problem;
};

class HeadlessChromium {
public:
    // The browser found on PATH; empty when there is none.
    static std::string binary();
    explicit HeadlessChromium(const std::string& profileFolder);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    bool started() const { return session_.size() > 0; }
    // Loads the page and waits until it has loaded; false when it did not.
    bool open(const std::string& url);
    // An expression of the page; a Promise is awaited.
    Evaluation evaluate(const std::string& expression);
    // Waits (in the page, up to limitMs) until the expression is truthy, and
    // gives its value; also across a navigation that the page starts.
    Evaluation waitFor(const std::string& expression, int limitMs = 60000);
    bool screenshot(const std::string& pngPath);

private:
    std::string command(const std::string& method, const std::string& params, bool inSession = true);
    pid_t pid_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int nextId_ = 1;
    std::string pending_, session_;
};

// JSON helpers of the protocol's answers.
std::string jsonQuoted(const std::string& text);
// The string or number value of the first "key": in a JSON text; empty when none.
std::string jsonValue(const std::string& json, const std::string& key);
