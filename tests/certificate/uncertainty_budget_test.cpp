// The uncertainty of a meter's error against a budget worked by hand, and
// the two decision rules near a limit.
#include "certificate/decision_rule.h"
#include "certificate/uncertainty_budget.h"

#include <gtest/gtest.h>

using namespace certificate;

namespace {

// Meter 2 at +1.00 %, 100 L of bell volume at 2000 counts per litre, 1013.25
// mbar outside, 20 mbar in the bell, meter 1 losing 1 mbar ahead of it, the
// bell at 20 C, the inlet at 20 C and the outlet at 23 C (22 C at meter 2).
TestPoint meter2Point() {
    TestPoint p;
    p.meter = 2;
    p.errorPercent = 1.0;
    p.bellVolumeL = 100;
    p.countsPerLitre = 2000;
    p.atmosphericMbar = 1013.25;
    p.bellPressureMbar = 20;
    p.pressureLossMbar[1] = 1.0;
    p.pressureLossMbar[2] = 0.8;
    p.bellTemperatureC = 20;
    p.inletTemperatureC = 20;
    p.outletTemperatureC = 23;
    return p;
}

TEST(UncertaintyBudget, AutomaticPointAgainstTheBudgetWorkedByHand) {
    // By hand, each contribution in percent points, with 1.01 * 100 = 101:
    //   bell scale      0.05 % * 0.01 * 101                 = 0.050500
    //   bell count      (1/2000 L / sqrt 6) / 100 L * 101   = 0.000206
    //   atmospheric     0.5 * (1/1032.25 - 1/1033.25) * 101 = 0.000047
    //   bell pressure   0.1 * (same)                        = 0.000009
    //   loss meter 1    0.05 / 1032.25 * 101                = 0.004892
    //   bell temp.      0.1 / 293.15 * 101                  = 0.034454
    //   inlet temp.     0.1 * (1/3) / 295.15 * 101          = 0.011407
    //   outlet temp.    0.1 * (2/3) / 295.15 * 101          = 0.022813
    // u = 0.066422, U = 0.132843
    const Budget b = uncertaintyBudget(meter2Point(), InputUncertainties{});
    EXPECT_NEAR(b.combined, 0.066422, 2e-6);
    EXPECT_NEAR(b.expanded, 0.132843, 4e-6);
    ASSERT_EQ(b.lines.size(), 8u);
    EXPECT_EQ(b.lines[4].input, "pressure loss of meter 1");
    EXPECT_NEAR(b.lines[4].contribution, 0.004892, 1e-6);
    // A higher bell temperature makes the corrected volume smaller and the
    // error larger: its sensitivity is positive; the outlet's is negative.
    EXPECT_GT(b.lines[5].sensitivity, 0);
    EXPECT_LT(b.lines[7].sensitivity, 0);
}

TEST(UncertaintyBudget, ManualPointAddsTheResolutionOfTheTwoReadings) {
    TestPoint p = meter2Point();
    p.manual = true;
    const Budget b = uncertaintyBudget(p, InputUncertainties{});
    // 0.2 L / sqrt 6 over the 101 L the meter registered, times 101.
    ASSERT_EQ(b.lines.back().input, "meter reading resolution");
    EXPECT_NEAR(b.lines.back().contribution, 0.081650, 1e-6);
    EXPECT_NEAR(b.expanded, 0.210509, 4e-6);
}

TEST(UncertaintyBudget, MeterOneHasNoLossAheadAndAtmosphereNearlyCancels) {
    TestPoint p = meter2Point();
    p.meter = 1;
    const Budget b = uncertaintyBudget(p, InputUncertainties{});
    for (const BudgetLine& line : b.lines) EXPECT_EQ(line.input.find("pressure loss"), std::string::npos);
    EXPECT_EQ(b.lines[2].input, "atmospheric pressure");
    EXPECT_EQ(b.lines[2].contribution, 0.0);  // the same pressure at the bell and at meter 1
}

struct DecisionCase {
    DecisionRule rule;
    double error, u;
    Decision expected;
};

TEST(DecisionRules, NearTheLimitsOfMinus1And1) {
    const DecisionCase cases[] = {
        {DecisionRule::simple, 0.95, 0.10, Decision::pass},
        {DecisionRule::simple, 1.00, 0.10, Decision::pass},  // a limit itself is inside
        {DecisionRule::simple, 1.05, 0.10, Decision::fail},
        {DecisionRule::simple, -1.00, 0.10, Decision::pass},  // the lower limit too
        {DecisionRule::simple, -0.95, 0.10, Decision::pass},
        {DecisionRule::simple, -1.01, 0.10, Decision::fail},
        {DecisionRule::guarded, 0.85, 0.10, Decision::pass},
        {DecisionRule::guarded, 0.90, 0.10, Decision::pass},
        {DecisionRule::guarded, 0.95, 0.10, Decision::conditionalPass},
        {DecisionRule::guarded, 1.05, 0.10, Decision::conditionalFail},
        {DecisionRule::guarded, 1.10, 0.10, Decision::conditionalFail},  // beyond by U itself
        {DecisionRule::guarded, 1.15, 0.10, Decision::fail},
        {DecisionRule::guarded, -0.85, 0.10, Decision::pass},
        {DecisionRule::guarded, -0.90, 0.10, Decision::pass},  // U inside the lower limit, as +0.90 at the upper
        {DecisionRule::guarded, -0.95, 0.10, Decision::conditionalPass},
        {DecisionRule::guarded, -1.00, 0.10, Decision::conditionalPass},
        {DecisionRule::guarded, -1.05, 0.10, Decision::conditionalFail},
        {DecisionRule::guarded, -1.10, 0.10, Decision::conditionalFail},
        {DecisionRule::guarded, -1.15, 0.10, Decision::fail},
        {DecisionRule::guarded, 0.0, 1.20, Decision::conditionalPass},  // U wider than the band
    };
    for (const DecisionCase& c : cases)
        EXPECT_EQ(decide(c.rule, c.error, c.u, -1.0, 1.0), c.expected)
            << (c.rule == DecisionRule::simple ? "simple " : "guarded ") << c.error << " U " << c.u;
}

// Figures near the limits of +-1.50 with U 0.13: each verdict follows from
// the figures as printed (two decimals), never from digits the reader does
// not see (1.504 prints +1.50, which lies on the limit).
struct BoundaryCase {
    double error;
    const char* printedError;
    Decision simple, guarded;
};

TEST(DecisionRules, OnTheFiguresAsPrintedAtPlusMinus150WithU013) {
    const BoundaryCase cases[] = {
        {1.5, "+1.50", Decision::pass, Decision::conditionalPass},
        {1.504, "+1.50", Decision::pass, Decision::conditionalPass},
        {-1.5049, "-1.50", Decision::pass, Decision::conditionalPass},
        {1.37, "+1.37", Decision::pass, Decision::pass},  // 1.50 - 0.13 exactly
        {1.3668, "+1.37", Decision::pass, Decision::pass},
        {1.6332, "+1.63", Decision::fail, Decision::conditionalFail},  // 1.50 + 0.13 exactly
        {1.3749, "+1.37", Decision::pass, Decision::pass},
        {1.3751, "+1.38", Decision::pass, Decision::conditionalPass},
        {1.5051, "+1.51", Decision::fail, Decision::conditionalFail},
        {-1.5051, "-1.51", Decision::fail, Decision::conditionalFail},
        {1.6351, "+1.64", Decision::fail, Decision::fail},
        {-1.6351, "-1.64", Decision::fail, Decision::fail},
        {-0.004, "+0.00", Decision::pass, Decision::pass},  // -0.004 prints as 0.00, not -0.00
    };
    for (const BoundaryCase& c : cases) {
        EXPECT_EQ(signedPrintedPercent(c.error), c.printedError) << c.error;
        EXPECT_EQ(decide(DecisionRule::simple, c.error, 0.13, -1.5, 1.5), c.simple) << "simple " << c.error;
        EXPECT_EQ(decide(DecisionRule::guarded, c.error, 0.13, -1.5, 1.5), c.guarded) << "guarded " << c.error;
    }
    // U itself as printed: 0.1349 prints 0.13, 0.1351 prints 0.14
    EXPECT_EQ(decide(DecisionRule::guarded, 1.37, 0.1349, -1.5, 1.5), Decision::pass);
    EXPECT_EQ(decide(DecisionRule::guarded, 1.37, 0.1351, -1.5, 1.5), Decision::conditionalPass);
    EXPECT_STREQ(decisionText(Decision::conditionalPass), "CONDITIONAL PASS");
    EXPECT_STREQ(decisionText(Decision::conditionalFail), "CONDITIONAL FAIL");
}

TEST(DecisionRules, SimpleAcceptanceWarnsWhenUExceedsAThirdOfTheTolerance) {
    struct Case {
        double u, lowest, highest;
        bool warns;
    };
    const Case cases[] = {
        {0.13, -1.5, 1.5, false}, {0.50, -1.5, 1.5, false},  // a third exactly is enough
        {0.51, -1.5, 1.5, true},  {0.504, -1.5, 1.5, false},  // 0.504 prints 0.50
        {0.34, -1.0, 1.0, true},  {0.33, -1.0, 1.0, false},
        {0.51, -1.0, 2.0, true},  {0.50, -1.0, 2.0, false},  // asymmetric: half the width, 1.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(capabilityTooLowForSimpleAcceptance(c.u, c.lowest, c.highest), c.warns)
            << "U " << c.u << " limits " << c.lowest << " .. " << c.highest;
}

}  // namespace
