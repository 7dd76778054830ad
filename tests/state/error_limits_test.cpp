// The limits that judge an error: the pair of TESTS 1-2 in tests 1 and 2,
// the tolerance of TEST 3 in test 3, a limit itself inside.
#include "state/error_limits.h"

#include <gtest/gtest.h>

TEST(ErrorLimits, ThePairJudgesTests1And2AndTheToleranceTest3) {
    TestData td;
    td.maxErrorText = "1.5";
    td.minErrorText = "-1";
    td.toleranceText = "3";
    struct Case {
        int test;
        double error;
        bool outside;
    };
    const Case cases[] = {
        {1, 1.50, false}, {1, 1.51, true},  {1, -1.00, false}, {1, -1.01, true}, {1, 2.00, true},
        {2, 1.50, false}, {2, -1.20, true}, {2, 2.50, true},   {3, 2.50, false}, {3, 3.00, false},
        {3, -3.00, false}, {3, 3.01, true}, {3, -3.01, true},  {3, -1.20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outsideLimits(errorLimitsOf(td, c.test), c.error), c.outside) << "test " << c.test << " error " << c.error;
    EXPECT_EQ(errorLimitsOf(td, 1).lowest, -1);
    EXPECT_EQ(errorLimitsOf(td, 2).highest, 1.5);
    EXPECT_EQ(errorLimitsOf(td, 3).lowest, -3);
    EXPECT_EQ(errorLimitsOf(td, 3).highest, 3);
}
