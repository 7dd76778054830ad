/*
 * Copies text byte by byte into a form fit for a terminal: printable ASCII goes through, control
 * bytes become \xHH, and a byte from 0x80 up is judged together with the bytes after it.
 */
#include "platform/printable.h"

namespace platform {

namespace {
void escaped(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}
}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) escaped(out, byte);
            else out += static_cast<char>(byte);
            continue;
        }
        // A whole UTF-8 sequence is shown as it is, but for the C1 controls
        // (U+0080..U+009F); any other byte from 0x80 up is shown as \xHH.
        const std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                 : byte >= 0xF0 && byte <= 0xF4                              ? 4
                                                                                             : 0;
        // The length test comes first, so the loop below reads no byte past the end; a sequence
        // cut short fails here.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            // Only this byte is used up and the next is judged afresh: E2 41 gives \xE2A.
            escaped(out, byte);
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The lead byte is left out: C2 9B gives \x9B.
            escaped(out, static_cast<unsigned char>(text[i + 1]));
            i += 1;
        } else {
            out.append(text, i, length);
            i += length - 1;
        }
    }
    return out;
}

}  // namespace platform
