/*
 * Judges an error against its limits and words the outcome. Every comparison works on whole
 * hundredths read back from the printed text: printedPercent makes the text, printedHundredths
 * turns it into an integer, and decide and capabilityTooLowForSimpleAcceptance compare those
 * integers. A change to the printed decimals therefore has to be carried through all of them.
 */
#include "certificate/decision_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace certificate {

const char* const capabilityWarning =
    "U exceeds a third of the tolerance: the measurement capability is too low for simple acceptance";

std::string printedPercent(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    // Drops the sign only when nothing but zeros follows: -0.004 prints as "-0.00" and becomes
    // "0.00", while "-0.01" keeps its minus.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Zero counts as positive here and comes out as "+0.00".
std::string signedPrintedPercent(double v) {
    std::string s = printedPercent(v);
    return s[0] == '-' ? s : "+" + s;
}

long long printedHundredths(double v) {
    // Goes through the text because rounding v directly can differ from the print: 0.125 prints as
    // 0.12 where the C library rounds an exact tie to even, but llround(12.5) gives 13.
    const double hundredths = std::strtod(printedPercent(v).c_str(), nullptr) * 100.0;
    // a figure no bench gives (a damaged record) must not overflow the comparisons
    if (std::isnan(hundredths)) return 0;
    return std::llround(std::clamp(hundredths, -1e15, 1e15));
}


Decision decide(DecisionRule rule, double error, double expandedU, double lowest, double highest) {
    // Must come before the conversion, which turns NaN into 0 and would let it pass between limits
    // around zero.
    if (!std::isfinite(error)) return Decision::fail;
    const long long e = printedHundredths(error), u = printedHundredths(expandedU);
    const long long lo = printedHundredths(lowest), hi = printedHundredths(highest);
    const bool within = e >= lo && e <= hi;  // a limit itself included, as on the results table
    if (rule == DecisionRule::simple) return within ? Decision::pass : Decision::fail;
    // With limits of -1.50 and 1.50 and U = 0.13, an error of 1.37 passes, 1.38 to 1.50 passes
    // conditionally, 1.51 to 1.63 fails conditionally and 1.64 fails. When U exceeds half the
    // width, the narrowed range is empty and a conditional pass is the best outcome.
    if (within) return e >= lo + u && e <= hi - u ? Decision::pass : Decision::conditionalPass;
    return e < lo - u || e > hi + u ? Decision::fail : Decision::conditionalFail;
}

const char* decisionText(Decision d) {
    switch (d) {
    case Decision::pass: return "PASS";
    case Decision::conditionalPass: return "CONDITIONAL PASS";
    case Decision::conditionalFail: return "CONDITIONAL FAIL";
    default: return "FAIL";
    }
}

bool decisionRuleFromText(const std::string& text, DecisionRule& rule) {
    if (text == "simple") rule = DecisionRule::simple;
    else if (text == "guarded") rule = DecisionRule::guarded;
    else return false;
    return true;
}

const char* decisionRuleText(DecisionRule rule) { return rule == DecisionRule::simple ? "simple" : "guarded"; }

bool capabilityTooLowForSimpleAcceptance(double expandedU, double lowest, double highest) {
    // three times U against the half width, in hundredths: 3 U > (hi - lo) / 2
    if (!std::isfinite(expandedU) || !std::isfinite(lowest) || !std::isfinite(highest)) return false;
    // Both sides are doubled to stay in whole numbers. For limits of -1.50 and 1.50 the right side
    // is 300: U = 0.50 gives 300 and is enough, U = 0.51 gives 306 and is too low.
    return 6 * printedHundredths(expandedU) > printedHundredths(highest) - printedHundredths(lowest);
}

std::string decisionRuleStatement(DecisionRule rule) {
    const std::string printedNote =
        " Applied to the figures as printed here.";
    if (rule == DecisionRule::simple)
        return "Decision rule: simple acceptance. A result passes when its error lies within the limits "
               "(a limit itself included) and fails otherwise; the uncertainty U is stated but not taken into "
               "account." +
               printedNote;
    return "Decision rule: guarded acceptance with a guard band w = U (ILAC-G8:09/2019). PASS: the error "
           "lies within the limits narrowed by U; CONDITIONAL PASS: within the limits (a limit itself "
           "included) but not by U; CONDITIONAL FAIL: beyond a limit by no more than U; FAIL: beyond the "
           "limits widened by U." +
           printedNote;
}

}  // namespace certificate
