// The one rule that turns a setting or a typed text into a number.
//
// Leading blanks are skipped; then exactly one number must follow and nothing
// else, not even a trailing blank. A real is an optional sign (+ or -),
// digits with an optional decimal point (at least one digit: "1.", ".5" and
// "1.5" are numbers, "." and "-" are not) and an optional exponent ("1e3",
// "2.5E-1"). An integer is an optional sign and digits only; a decimal point
// or exponent makes it no integer. Anything that is not a number reads as 0.
#pragma once
#include <string_view>

double textToReal(std::string_view text);
long textToInteger(std::string_view text);
// Same rule, telling whether the text was a number at all.
bool parseReal(std::string_view text, double& value);
bool parseInteger(std::string_view text, long& value);
