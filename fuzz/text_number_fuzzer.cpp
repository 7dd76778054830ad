// The text-to-number rule: leading blanks are skipped, anything else around
// the one number gives 0, and a number read is finite.
#include "platform/text_number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    double real = 0;
    bool isReal = parseReal(text, real);
    if (!std::isfinite(real)) std::abort();
    if (!isReal && real != 0) std::abort();
    if (textToReal(text) != real) std::abort();
    double withBlank = 0;
    if (parseReal(" " + text, withBlank) != isReal || withBlank != real) std::abort();
    if (!text.empty() && parseReal(text + " ", withBlank)) std::abort();

    long integer = 0;
    bool isInteger = parseInteger(text, integer);
    if (!isInteger && integer != 0) std::abort();
    if (textToInteger(text) != integer) std::abort();
    // Every whole number that fits is also a real of the same value.
    if (isInteger && (!isReal || real != static_cast<double>(integer))) {
        if (std::abs(integer) < (1L << 52)) std::abort();
    }
    return 0;
}
