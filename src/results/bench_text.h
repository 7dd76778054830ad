// Texts as the bench keeps them (the PC's code page 437: a typed É is the
// one byte 0x90) and as the results database keeps them (UTF-8).
#pragma once
#include <string>

namespace results {

// Each byte above 127 becomes its UTF-8 character; bytes below 128 stay.
std::string utf8FromBench(const std::string& benchText);
// Well-formed UTF-8 (shortest forms, no surrogates, up to U+10FFFF).
bool isUtf8(const std::string& text);

}  // namespace results
