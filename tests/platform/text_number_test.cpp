/*
 * Checks how texts become numbers, through two pairs of functions: parseReal and parseInteger also
 * tell whether the text is a number, while textToReal and textToInteger return the value alone.
 * The whole text has to fit, so one stray character refuses it. A refused text gives 0 in both
 * forms, and the tables check them side by side. The last test repeats a few conversions under a
 * locale with a decimal comma.
 */
#include "platform/text_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(TextNumber, RealsFollowTheOneNumberRule) {
    struct Case {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},     {"  1.5", true, 1.5},  // leading blanks are skipped
        {"1.5 ", false, 0},     {"2500 ", false, 0},   // a trailing blank spoils it
        {"", false, 0},         {"   ", false, 0},
        {"-", false, 0},        {".", false, 0},       {"-.", false, 0},  // what the editor can leave behind
        {"1.", true, 1},        {".5", true, 0.5},     {"-.5", true, -0.5},
        {"-1.5", true, -1.5},   {"+5", true, 5},       {"1e3", true, 1000},
        {"2.5E-1", true, 0.25}, {"1e", false, 0},      {"e3", false, 0},
        {"12a", false, 0},      {"a12", false, 0},     {"1.5.", false, 0},
        {"--1", false, 0},      {"- 1", false, 0},     {"1e999", false, 0},  // out of range: not a number
        {"\t1", false, 0},      {"inf", false, 0},     {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so a parse that refuses a text without setting v to 0
        // is noticed.
        double v = -99;
        EXPECT_EQ(parseReal(c.text, v), c.number) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(textToReal(c.text), c.value) << '"' << c.text << '"';
    }
}

// A text that does not fit is refused, not cut: "60." gives 0 and not 60, and the twenty-digit row
// is beyond a 64-bit long.
TEST(TextNumber, IntegersRefuseAPointOrAnExponent) {
    struct Case {
        const char* text;
        bool number;
        long value;
    } cases[] = {
        {"15", true, 15},   {" 15", true, 15}, {"15 ", false, 0}, {"1.5", false, 0}, {"60.", false, 0},
        {"-3", true, -3},   {"+3", true, 3},   {"", false, 0},    {"-", false, 0},   {"1e3", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        long v = -99;
        EXPECT_EQ(parseInteger(c.text, v), c.number) << '"' << c.text << '"';
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        EXPECT_EQ(textToInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

// The terminal front end takes the user's locale (for its UTF-8 output); in a
// German or Spanish one the C library's decimal point is ','. Settings and
// module answers keep their '.'.
TEST(TextNumber, DecimalPointWhateverTheLocale) {
    // Puts the process-wide locale back on every way out, the skip and a failed ASSERT included.
    // The name is copied because a later setlocale may overwrite it.
    struct Restore {
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } restore;
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "es_ES.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
    // If the point were still '.', the checks below would pass without proving anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_DOUBLE_EQ(textToReal("0.998"), 0.998);
    EXPECT_DOUBLE_EQ(textToReal("+1.2345"), 1.2345);
    EXPECT_DOUBLE_EQ(textToReal("-1.5"), -1.5);
    EXPECT_EQ(textToReal("1,5"), 0.0);
    EXPECT_EQ(textToInteger("+15"), 15);
}
