#include "certificate/decision_rule.h"

namespace certificate {

Decision decide(DecisionRule rule, double error, double expandedU, double lowest, double highest) {
    // A value equal to a limit is inside it, as on the results table.
    if (rule == DecisionRule::simple) return error >= lowest && error <= highest ? Decision::pass : Decision::fail;
    if (error >= lowest + expandedU && error <= highest - expandedU) return Decision::pass;
    if (error < lowest - expandedU || error > highest + expandedU) return Decision::fail;
    return Decision::notDecided;
}

const char* decisionText(Decision d) {
    switch (d) {
    case Decision::pass: return "PASS";
    case Decision::fail: return "FAIL";
    default: return "NOT DECIDED";
    }
}

bool decisionRuleFromText(const std::string& text, DecisionRule& rule) {
    if (text == "simple") rule = DecisionRule::simple;
    else if (text == "guarded") rule = DecisionRule::guarded;
    else return false;
    return true;
}

std::string decisionRuleStatement(DecisionRule rule) {
    if (rule == DecisionRule::simple)
        return "Decision rule: simple acceptance. A result passes when its error lies within the limits "
               "(a limit itself included) and fails otherwise; the uncertainty U is stated but not taken into "
               "account.";
    return "Decision rule: guarded acceptance. A result passes only when its error lies within the limits "
           "narrowed by U on both sides, and fails only when it lies beyond the limits widened by U; in "
           "between no decision is stated (NOT DECIDED).";
}

}  // namespace certificate
