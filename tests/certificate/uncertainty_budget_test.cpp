// The uncertainty of a meter's error against a budget worked by hand, and
// the two decision rules near a limit.
#include "certificate/decision_rule.h"
#include "certificate/uncertainty_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// Each line by hand, in percent points, with 1.01 * 100 = 101, the bell at
// 1033.25 mbar, meter 2 at 1033.25 - 1 - 0.8 / 2 = 1031.85 mbar (the mean of
// its inlet and outlet) and 22 C = 295.15 K:
struct HandLine {
    const char* input;
    double contribution;
    Distribution distribution;
};

TEST(UncertaintyBudget, AutomaticPointAgainstTheBudgetWorkedByHand) {
    const HandLine hand[] = {
        {"bell volume scale", 0.050500, Distribution::normal},            // 0.05 % * 0.01 * 101
        {"bell count resolution", 0.000206, Distribution::triangular},   // (1/2000 L / sqrt 6) / 100 L * 101
        {"atmospheric pressure", 0.000066, Distribution::normal},        // 0.5 * (1/1031.85 - 1/1033.25) * 101
        {"bell pressure", 0.000013, Distribution::normal},               // 0.1 * (same)
        {"pressure loss of meter 1", 0.004894, Distribution::normal},    // 0.05 / 1031.85 * 101
        {"pressure loss of this meter (halved)", 0.002447, Distribution::normal},  // 0.05 / 2 / 1031.85 * 101
        {"pressure inside the meter", 0.022605, Distribution::rectangular},  // 0.4 / sqrt 3 / 1031.85 * 101
        {"bell temperature", 0.034453, Distribution::normal},            // 0.1 / 293.15 * 101
        {"inlet temperature", 0.011407, Distribution::normal},           // 0.1 * (1/3) / 295.15 * 101
        {"outlet temperature", 0.022813, Distribution::normal},          // 0.1 * (2/3) / 295.15 * 101
        {"gas temperature inside the meter", 0.296353, Distribution::rectangular},  // 1.5 / sqrt 3 / 295.15 * 101
        {"leak (setting u_leak: no leakage test stored)", 0.010100, Distribution::normal},  // 0.01 % * 0.01 * 101
        {"repeatability (setting u_repeatability: one run)", 0.020000, Distribution::normal},
    };
    // u = 0.305378, U = 0.610757 (every term of infinite degrees of freedom:
    // k = 2); the temperature interpolation holds 94 % of the variance, so
    // the error is not normal: +-U covers 99.38 % (the rectangle of
    // half-width 0.513298 with a normal rest of 0.073694, integrated by hand).
    const Budget b = uncertaintyBudget(meter2Point(), InputUncertainties{});
    ASSERT_EQ(b.lines.size(), sizeof hand / sizeof hand[0]);
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        EXPECT_EQ(b.lines[i].input, hand[i].input);
        EXPECT_NEAR(b.lines[i].contribution, hand[i].contribution, 1e-6) << hand[i].input;
        EXPECT_EQ(b.lines[i].distribution, hand[i].distribution) << hand[i].input;
    }
    EXPECT_NEAR(b.combined, 0.305378, 1e-6);
    EXPECT_EQ(b.effectiveDegreesOfFreedom, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(b.coverageFactor, 2.0);
    EXPECT_NEAR(b.expanded, 0.610757, 2e-6);
    EXPECT_FALSE(b.normal);
    EXPECT_NEAR(b.coverageProbability, 0.99377, 1e-4);
    // A higher bell temperature makes the corrected volume smaller and the
    // error larger: its sensitivity is positive; the outlet's is negative.
    EXPECT_GT(b.lines[7].sensitivity, 0);
    EXPECT_LT(b.lines[9].sensitivity, 0);
}

// Three runs at the worked point with a standard deviation of 0.30 % points:
// the setting's line gives way to the Type A term of their mean, 0.30 / sqrt 3
// = 0.173205, with 2 degrees of freedom; u = sqrt(0.305378^2 - 0.02^2 +
// 0.173205^2) = 0.350508; Welch-Satterthwaite: u^4 / (0.173205^4 / 2) = 33.54
// degrees; t for 95.45 % between 20 (2.13) and 50 (2.05) in 1/nu: 2.0762;
// U = 0.727714.
TEST(UncertaintyBudget, RepeatedRunsGiveTheTypeATermOfTheirMeanWithItsDegreesOfFreedom) {
    TestPoint p = meter2Point();
    p.runs = 3;
    p.runStandardDeviation = 0.30;
    const Budget b = uncertaintyBudget(p, InputUncertainties{});
    const BudgetLine& line = b.lines[12];
    EXPECT_EQ(line.input, "repeatability (Type A, mean of 3 runs)");
    EXPECT_NEAR(line.contribution, 0.173205, 1e-6);
    EXPECT_DOUBLE_EQ(line.degreesOfFreedom, 2);
    EXPECT_DOUBLE_EQ(b.repeatability, line.contribution);
    EXPECT_NEAR(b.combined, 0.350508, 2e-6);
    EXPECT_NEAR(b.effectiveDegreesOfFreedom, 33.54, 0.01);
    EXPECT_NEAR(b.coverageFactor, 2.0762, 1e-4);
    EXPECT_NEAR(b.expanded, 0.727714, 2e-4);

    struct Case {
        int runs;
        double s;
        const char* input;
        double contribution, degrees;
    };
    const Case cases[] = {
        {1, 0.30, "repeatability (setting u_repeatability: one run)", 0.020000, INFINITY},  // s of one run: none
        {2, 0.10, "repeatability (Type A, mean of 2 runs)", 0.070711, 1},
        {5, 0.20, "repeatability (Type A, mean of 5 runs)", 0.089443, 4},
        {3, 0.00, "repeatability (Type A, mean of 3 runs)", 0.000000, 2},
    };
    for (const Case& c : cases) {
        p.runs = c.runs;
        p.runStandardDeviation = c.s;
        const Budget cb = uncertaintyBudget(p, InputUncertainties{});
        EXPECT_EQ(cb.lines[12].input, c.input);
        EXPECT_NEAR(cb.lines[12].contribution, c.contribution, 1e-6) << c.runs << " runs";
        EXPECT_EQ(cb.lines[12].degreesOfFreedom, c.degrees) << c.runs << " runs";
    }
    // Runs that repeat exactly bring no finite degrees of freedom: k stays 2.
    p.runs = 3;
    p.runStandardDeviation = 0;
    EXPECT_DOUBLE_EQ(uncertaintyBudget(p, InputUncertainties{}).coverageFactor, 2.0);
    // Two runs far apart: the term of one degree of freedom rules k.
    p.outletTemperatureC = p.inletTemperatureC;
    p.runs = 2;
    p.runStandardDeviation = 1.0;
    EXPECT_GT(uncertaintyBudget(p, InputUncertainties{}).coverageFactor, 10);
}

TEST(UncertaintyBudget, EqualInletAndOutletLeaveANormalBudgetAtAbout95Percent) {
    TestPoint p = meter2Point();
    p.outletTemperatureC = p.inletTemperatureC;
    const Budget b = uncertaintyBudget(p, InputUncertainties{});
    EXPECT_TRUE(b.normal);
    EXPECT_DOUBLE_EQ(b.coverageProbability, 0.9545);
}

TEST(UncertaintyBudget, ManualPointAddsTheResolutionOfTheTwoReadings) {
    TestPoint p = meter2Point();
    p.manual = true;
    const Budget b = uncertaintyBudget(p, InputUncertainties{});
    // 0.2 L / sqrt 6 over the 101.826 L the meter registered (the corrected
    // volume 100 * 1033.25/1031.85 * 295.15/293.15 = 100.8188 L, times 1.01),
    // times 101; on the bell volume it was 0.081650.
    ASSERT_EQ(b.lines.back().input, "meter reading resolution");
    EXPECT_NEAR(b.lines.back().contribution, 0.080987, 1e-6);
    EXPECT_NEAR(b.expanded, 0.631869, 4e-6);
}

TEST(UncertaintyBudget, MeterOneHasNoLossAheadAndAtmosphereNearlyCancels) {
    TestPoint p = meter2Point();
    p.meter = 1;
    const Budget b = uncertaintyBudget(p, InputUncertainties{});
    for (const BudgetLine& line : b.lines) EXPECT_EQ(line.input.find("pressure loss of meter"), std::string::npos);
    EXPECT_EQ(b.lines[2].input, "atmospheric pressure");
    // Only its own loss halved between the bell and meter 1:
    // 0.5 * (1/1032.75 - 1/1033.25) * 101
    EXPECT_NEAR(b.lines[2].contribution, 0.0000237, 1e-7);
}

// The leak of the leakage test stored with the series, against the test's
// own flow: 0.30 L in 600 s is 1.8 L/h, 0.15 % of 1200 l/h; rectangular
// within it, 0.15 / sqrt 3 = 0.0866025 %, times 0.01 * 101 = 0.0874686. With
// none stored (or no flow to set it against) the setting u_leak stands in.
TEST(UncertaintyBudget, TheLeakOfTheStoredLeakageTestAgainstTheTestsFlow) {
    struct Case {
        double litres, seconds, flow;
        const char* line;
        double contribution;
        Distribution distribution;
    } cases[] = {
        {0.30, 600, 1200, "leak (leakage test of the series)", 0.0874686, Distribution::rectangular},
        {0.30, 600, 6000, "leak (leakage test of the series)", 0.0174937, Distribution::rectangular},
        {0.30, 600, 40, "leak (leakage test of the series)", 2.6240570, Distribution::rectangular},  // 4.5 % at QMIN
        {-0.30, 600, 1200, "leak (leakage test of the series)", 0.0874686, Distribution::rectangular},
        {0.0, 600, 1200, "leak (leakage test of the series)", 0.0, Distribution::rectangular},  // a tight bench
        {0.30, 0, 1200, "leak (setting u_leak: no leakage test stored)", 0.010100, Distribution::normal},
        {0.30, 600, 0, "leak (setting u_leak: no leakage test stored)", 0.010100, Distribution::normal},
    };
    for (const Case& c : cases) {
        TestPoint p = meter2Point();
        p.leakLitres = c.litres;
        p.leakSeconds = c.seconds;
        p.meanFlowRateLph = c.flow;
        const Budget b = uncertaintyBudget(p, InputUncertainties{});
        const auto line = std::find_if(b.lines.begin(), b.lines.end(),
                                       [](const BudgetLine& l) { return l.input.rfind("leak", 0) == 0; });
        ASSERT_NE(line, b.lines.end());
        EXPECT_EQ(line->input, c.line) << c.litres << " L " << c.seconds << " s " << c.flow << " l/h";
        EXPECT_NEAR(line->contribution, c.contribution, 1e-6) << c.litres << " L " << c.seconds << " s " << c.flow;
        EXPECT_EQ(line->distribution, c.distribution) << c.flow;
    }
    // The worked point of docs/uncertainty.md with the leak of the test:
    // sqrt(0.305378^2 - 0.0101^2 + 0.087469^2) = 0.317497.
    TestPoint at1200 = meter2Point();
    at1200.leakLitres = 0.30, at1200.leakSeconds = 600, at1200.meanFlowRateLph = 1200;
    EXPECT_NEAR(uncertaintyBudget(at1200, InputUncertainties{}).combined, 0.317497, 2e-6);
    // At QMIN the leak is the budget: not normal, and +-U says what it covers.
    TestPoint qmin = meter2Point();
    qmin.leakLitres = 0.30, qmin.leakSeconds = 600, qmin.meanFlowRateLph = 40;
    const Budget b = uncertaintyBudget(qmin, InputUncertainties{});
    EXPECT_FALSE(b.normal);
    EXPECT_GT(b.expanded, 2 * 2.624057);
}

// The whole model written out once more, evaluated at perturbed inputs: the
// sensitivities by central differences, each times its standard
// uncertainty, summed in squares, must give the budget's u(E).
TEST(UncertaintyBudget, AgreesWithCentralDifferencesOfTheWholeModel) {
    for (bool leakTested : {false, true})
    for (bool manual : {false, true})
        for (int meter = 1; meter <= 3; ++meter) {
            TestPoint p = meter2Point();
            p.manual = manual;
            p.meter = meter;
            p.meanFlowRateLph = 1200;
            if (leakTested) p.leakLitres = 0.30, p.leakSeconds = 600;
            p.pressureLossMbar[3] = 1.3;
            const InputUncertainties in;
            enum Input { scale, counts, pa, pb, loss1, loss2, loss3, restP, tb, ti, to, restT, leak, rep, reading, n };
            double x[n] = {};
            x[pa] = p.atmosphericMbar;
            x[pb] = p.bellPressureMbar;
            x[loss1] = p.pressureLossMbar[1];
            x[loss2] = p.pressureLossMbar[2];
            x[loss3] = p.pressureLossMbar[3];
            x[tb] = p.bellTemperatureC;
            x[ti] = p.inletTemperatureC;
            x[to] = p.outletTemperatureC;
            auto corrected = [&](const double* v) {
                const double losses[4] = {0, v[loss1], v[loss2], v[loss3]};
                double inlet = v[pa] + v[pb];
                for (int k = 1; k < meter; ++k) inlet -= losses[k];
                const double pm = inlet - losses[meter] / 2 + v[restP];
                const double tm = v[ti] + meter / 3.0 * (v[to] - v[ti]) + v[restT] + 273.15;
                const double vb = (p.bellVolumeL + v[counts]) * (1 + v[scale] / 100) * (1 - v[leak] / 100);
                return vb * ((v[pa] + v[pb]) / pm) * (tm / (v[tb] + 273.15));
            };
            const double meterVolume = corrected(x) * (1 + p.errorPercent / 100);
            auto error = [&](const double* v) { return ((meterVolume + v[reading]) / corrected(v) - 1) * 100 + v[rep]; };
            double u[n] = {};
            u[scale] = in.bellVolumePercent;
            u[counts] = 1.0 / p.countsPerLitre / std::sqrt(6.0);
            u[pa] = in.atmosphericMbar;
            u[pb] = in.bellPressureMbar;
            u[loss1] = u[loss2] = u[loss3] = in.pressureLossMbar;
            if (meter < 3) u[loss3] = 0;  // behind the meter: no part of its pressure
            if (meter < 2) u[loss2] = 0;
            u[restP] = p.pressureLossMbar[meter] / 2 / std::sqrt(3.0);
            u[tb] = u[ti] = u[to] = in.temperatureK;
            u[restT] = std::fabs(p.outletTemperatureC - p.inletTemperatureC) / 2 / std::sqrt(3.0);
            // the leak the leakage test found, 1.8 L/h of 1200 l/h, bounds it
            u[leak] = leakTested ? 0.15 / std::sqrt(3.0) : in.leakPercent;
            u[rep] = in.repeatabilityPercent;
            u[reading] = manual ? in.readingResolutionL / std::sqrt(6.0) : 0;
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                if (u[i] == 0) continue;
                double up[n], down[n];
                std::copy(x, x + n, up);
                std::copy(x, x + n, down);
                const double h = 1e-4 * std::max(1.0, std::fabs(x[i]));
                up[i] += h;
                down[i] -= h;
                const double c = (error(up) - error(down)) / (2 * h);
                sum += c * c * u[i] * u[i];
            }
            const Budget b = uncertaintyBudget(p, in);
            EXPECT_NEAR(b.combined, std::sqrt(sum), 1e-6)
                << (manual ? "manual" : "automatic") << " meter " << meter << (leakTested ? " leak tested" : "");
        }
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
