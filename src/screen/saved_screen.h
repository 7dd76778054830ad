// A saved screen: a 4-byte header (video segment, bytes copied) and the copy
// of the 80 x 25 video memory. Empty between a restore and the next save.
#pragma once
#include <cstdint>
#include <vector>

struct SavedScreen {
    std::vector<std::uint8_t> block;
    bool held() const { return !block.empty(); }
};
