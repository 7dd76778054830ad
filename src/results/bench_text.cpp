/*
 * Turns code page 437 text into UTF-8 byte by byte and checks whether a text is already UTF-8; the
 * two functions share no state.
 */
#include "results/bench_text.h"

#include "platform/linux/cp437.h"

namespace results {

std::string utf8FromBench(const std::string& benchText) {
    std::string out;
    out.reserve(benchText.size());
    for (unsigned char byte : benchText) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        const char32_t c = platform::cp437ToUnicode(byte);
        // É, byte 0x90, is U+00C9 and becomes 0xC3 0x89; the line-drawing byte 0xC4 is U+2500 and
        // becomes 0xE2 0x94 0x80. No character of the code page needs four bytes.
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

bool isUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80) continue;
        int more = 0;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) more = 1, c = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) more = 2, c = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4) more = 3, c = b & 0x07;
        else return false;
        if (end - p < more) return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3F);
        }
        // Refuses overlong forms and surrogates, which pass the byte pattern: 0xE0 0x80 0x80 gives
        // c = 0, below 0x800.
        if ((more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
    }
    return true;
}

}  // namespace results
