// Control bytes in text shown on a terminal come out as \xHH; the rest,
// UTF-8 included, as it is.
#include "platform/printable.h"

#include <gtest/gtest.h>

TEST(Printable, ControlBytesAreShownNotObeyed) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"every chain intact", "every chain intact"},
        {"\x1b[2J\x1b[Hevery chain intact", "\\x1B[2J\\x1B[Hevery chain intact"},
        {"a\rb\nc\td\x7f", "a\\x0Db\\x0Ac\\x09d\\x7F"},
        {std::string("nul\0after", 9), "nul\\x00after"},
        {"\xc2\x9b" "31m", "\\x9B31m"},              // C1 CSI in UTF-8
        {"\x9b" "31m", "\\x9B31m"},                  // C1 CSI as a lone byte
        {"G\xc3\x89NERO \xc2\xa7 \xe2\x94\x80", "G\xc3\x89NERO \xc2\xa7 \xe2\x94\x80"},  // letters, signs, boxes
    };
    for (const Case& c : cases) EXPECT_EQ(platform::printable(c.in), c.out) << c.out;
}
