// The repeatability of a meter's runs at one test against a third of the
// maximum permissible error, worked by hand.
#include "certificate/repeatability.h"

#include <gtest/gtest.h>

using namespace certificate;

namespace {

// The errors and limits go in; the remaining fields are the expected outcome. The expected limit
// is a sixth of the width between lowest and highest, so -1 and 2 give 3 / 6 = 0.5.
struct RunsCase {
    std::vector<double> errors;
    double lowest, highest;
    int runs;
    double mean, s, spread, limit;
    RepeatabilityCriterion criterion;
};

TEST(Repeatability, RunsAgainstAThirdOfTheMaximumPermissibleError) {
    using C = RepeatabilityCriterion;
    // Fewer than two runs have no spread to judge, yet the limit is still given. Spread and limit
    // are compared as printed, to two decimals: 0.504 counts as 0.50 and is met, 0.51 is not. For
    // two runs s is their difference over sqrt(2), so 0.2 and 0.7 give 0.353553.
    const RunsCase cases[] = {
        {{0.50}, -1.5, 1.5, 1, 0.50, 0, 0, 0.5, C::notEvaluated},
        {{}, -1.5, 1.5, 0, 0, 0, 0, 0.5, C::notEvaluated},
        {{0.2, 0.4, 0.6}, -1.5, 1.5, 3, 0.4, 0.2, 0.4, 0.5, C::met},
        {{0.2, 0.7}, -1.5, 1.5, 2, 0.45, 0.353553, 0.5, 0.5, C::met},   // on the limit: met
        {{0.7, 0.2, 0.71}, -1.5, 1.5, 3, 0.536667, 0.291605, 0.51, 0.5, C::notMet},
        {{0.2, 0.704}, -1.5, 1.5, 2, 0.452, 0.356382, 0.504, 0.5, C::met},  // 0.504 prints 0.50
        {{0.0, 0.67}, -2, 2, 2, 0.335, 0.473762, 0.67, 0.666667, C::met},   // 0.67 beside a limit printed 0.67
        {{0.0, 0.68}, -2, 2, 2, 0.34, 0.480833, 0.68, 0.666667, C::notMet},
        {{-0.1, 0.4}, -1, 2, 2, 0.15, 0.353553, 0.5, 0.5, C::met},          // asymmetric: MPE half the width
        {{1.0, 1.0, 1.0}, -1.5, 1.5, 3, 1.0, 0, 0, 0.5, C::met},
    };
    for (const RunsCase& c : cases) {
        const Repeatability r = repeatabilityOf(c.errors, c.lowest, c.highest);
        EXPECT_EQ(r.runs, c.runs);
        // The expected means and deviations are written to six decimals, hence the wider tolerance
        // than for the spread.
        EXPECT_NEAR(r.mean, c.mean, 1e-6) << r.runs << " runs";
        EXPECT_NEAR(r.standardDeviation, c.s, 1e-6) << r.runs << " runs";
        EXPECT_NEAR(r.spread, c.spread, 1e-9) << r.runs << " runs";
        EXPECT_NEAR(r.limit, c.limit, 1e-6) << r.runs << " runs";
        EXPECT_EQ(r.criterion, c.criterion) << "spread " << c.spread << " limits " << c.lowest << ".." << c.highest;
    }
    // Compared as C strings, by their characters and not by address.
    EXPECT_STREQ(criterionText(RepeatabilityCriterion::met), "MET");
    EXPECT_STREQ(criterionText(RepeatabilityCriterion::notMet), "NOT MET");
    EXPECT_STREQ(criterionText(RepeatabilityCriterion::notEvaluated), "NOT EVALUATED");
}

}  // namespace
