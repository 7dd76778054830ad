// Pass or fail of one error against its limits, by the laboratory's decision
// rule: simple (the error itself within the limits) or guarded with a guard
// band w = U, whose four outcomes are pass (within the limits narrowed by U),
// conditional pass (within the limits but not by U), conditional fail
// (beyond a limit by no more than U) and fail (beyond the limits widened by
// U). The rule is applied to the figures as the certificate prints them
// (two decimals), so that a reader can check every verdict on the page.
#pragma once
#include "certificate/certificate_settings.h"

#include <string>

namespace certificate {

enum class Decision { pass, conditionalPass, conditionalFail, fail };

// A percentage as the certificate prints it: two decimals, -0.00 as 0.00;
// signed with + or -.
std::string printedPercent(double v);
std::string signedPrintedPercent(double v);
// The figure as printed, in whole hundredths: compared as whole numbers, so
// that 1.50 - 0.13 is exactly 1.37 and no binary fraction decides.
long long printedHundredths(double v);

Decision decide(DecisionRule rule, double error, double expandedU, double lowest, double highest);
const char* decisionText(Decision d);
// "simple" or "guarded"; false for any other text.
bool decisionRuleFromText(const std::string& text, DecisionRule& rule);
const char* decisionRuleText(DecisionRule rule);
// The sentence the certificate states the rule with.
std::string decisionRuleStatement(DecisionRule rule);

// The simple rule asks for a measurement capability: U no more than a third
// of the tolerance (half the width between the limits, the maximum
// permissible error of symmetric limits), as printed.
bool capabilityTooLowForSimpleAcceptance(double expandedU, double lowest, double highest);
extern const char* const capabilityWarning;

}  // namespace certificate
