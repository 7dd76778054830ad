/*
 * Checks the form of a number by hand, then lets from_chars work out its value. The scan decides
 * what counts as a number; the conversion adds only the range check. The textTo functions wrap the
 * parse functions and turn a refusal into 0.
 */
#include "platform/text_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {
std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return text.substr(i);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// The scan comes first because from_chars alone would also take "inf" and "nan", and would stop
// quietly at the first character it cannot use.
bool parseReal(std::string_view text, double& value) {
    value = 0;
    std::string_view t = skipBlanks(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" passes and "." does not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    // from_chars reads the decimal point as '.' whatever the C locale says
    // (the terminal front end takes the user's locale, where it may be ',').
    if (t.front() == '+') t.remove_prefix(1);
    double v = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    // A well-formed number can still fail here: "1e999" is out of range, and value stays 0.
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parseInteger(std::string_view text, long& value) {
    value = 0;
    std::string_view t = skipBlanks(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (digits == 0 || i != t.size()) return false;
    // from_chars takes a leading minus but no plus; t cannot be empty here, since a digit was
    // found.
    if (t.front() == '+') t.remove_prefix(1);
    long v = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (error != std::errc() || end != t.data() + t.size()) return false;
    value = v;
    return true;
}

double textToReal(std::string_view text) {
    double v;
    return parseReal(text, v) ? v : 0.0;
}

long textToInteger(std::string_view text) {
    long v;
    return parseInteger(text, v) ? v : 0;
}
