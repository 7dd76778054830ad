// Pass or fail of one error against its limits, by the laboratory's decision
// rule: simple (the error itself within the limits) or guarded (the limits
// narrowed by the expanded uncertainty U to pass, widened by U to fail, and
// between the two no decision).
#pragma once
#include "certificate/certificate_settings.h"

#include <string>

namespace certificate {

enum class Decision { pass, fail, notDecided };

Decision decide(DecisionRule rule, double error, double expandedU, double lowest, double highest);
const char* decisionText(Decision d);
// "simple" or "guarded"; false for any other text.
bool decisionRuleFromText(const std::string& text, DecisionRule& rule);
// The sentence the certificate states the rule with.
std::string decisionRuleStatement(DecisionRule rule);

}  // namespace certificate
