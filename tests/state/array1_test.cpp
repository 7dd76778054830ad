// The 1-based arrays of the bench state: every index from 1 to N reaches its
// own element; 0 and N + 1 are faults that throw instead of reading the
// field beside the array.
#include "state/counted_string.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Array1, IndexesOneToNReachTheirOwnElements) {
    Array1<int, 3> a{};
    for (int i = 1; i <= 3; ++i) a[i] = 10 * i;
    EXPECT_EQ(a.items, (std::array<int, 3>{10, 20, 30}));
    const Array1<int, 3>& c = a;
    EXPECT_EQ(c[3], 30);
}

TEST(Array1, AnIndexOutsideOneToNThrows) {
    Array1<double, 3> a{};
    const Array1<double, 3>& c = a;
    for (int i : {0, 4, -1}) {
        EXPECT_THROW(a[i] = 1, std::out_of_range) << i;
        EXPECT_THROW((void)c[i], std::out_of_range) << i;
    }
    EXPECT_EQ(a.items, (std::array<double, 3>{}));
    Array1<Array1<int, 3>, 3> results{};
    EXPECT_THROW(results[1][0] = 1, std::out_of_range);
    EXPECT_THROW(results[0][1] = 1, std::out_of_range);
}
