// Code page 437 to Unicode, for showing the video memory on a terminal.
#pragma once
#include <cstdint>

namespace platform {
char32_t cp437ToUnicode(std::uint8_t c);
}
