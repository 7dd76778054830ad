// The command line of the platform layer: what it takes and the line that
// says what it does not.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an argument list as main() gets it, with the program name first. The words are taken by
// value because argv points into them, and the name is inserted before any pointer is taken, since
// inserting moves the strings.
platform::Options parse(std::vector<std::string> words) {
    words.insert(words.begin(), "gasbench");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return platform::parseOptions(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

// The upper bound itself is accepted and 10000.5 is not, while 0 is already outside. A missing
// value has its own message, apart from a wrong one.
TEST(Options, SpeedWithinItsRange) {
    struct Case {
        std::vector<std::string> words;
        double speed;
        const char* error;
    } cases[] = {
        {{"--speed", "100"}, 100, ""},
        {{"--speed", "10000"}, 10000, ""},
        {{"--speed", "0.5"}, 0.5, ""},
        {{"--speed", "100000"}, 0, "--speed takes a factor above 0 and up to 10000"},
        {{"--speed", "10000.5"}, 0, "--speed takes a factor above 0 and up to 10000"},
        {{"--speed", "0"}, 0, "--speed takes a factor above 0 and up to 10000"},
        {{"--speed", "-2"}, 0, "--speed takes a factor above 0 and up to 10000"},
        {{"--speed", "fast"}, 0, "--speed takes a factor above 0 and up to 10000"},
        {{"--speed"}, 0, "option --speed needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        platform::Options o = parse(c.words);
        EXPECT_EQ(o.error, c.error);
        // A refused speed is not looked at, so the 0 in those rows is never compared.
        if (o.error.empty()) {
            EXPECT_EQ(o.speed, c.speed);
        }
    }
    // The help has to name the same bounds as the error message.
    EXPECT_NE(platform::optionsHelp().find("(N above 0 and up to 10000; default 1)"), std::string::npos);
}
