// Text from the bench folder or the database shown on a terminal: every
// control byte (C0, DEL, and C1 as UTF-8 U+0080..U+009F or a lone byte
// 0x80..0x9F) is written as \xHH, so that no stored or typed text can move
// the cursor, clear the screen or retitle the window of whoever reads it.
#pragma once
#include <string>

namespace platform {

std::string printable(const std::string& text);

}  // namespace platform
