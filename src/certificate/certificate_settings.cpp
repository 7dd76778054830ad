#include "certificate/certificate_settings.h"

#include "certificate/decision_rule.h"
#include "platform/text_number.h"
#include "results/canonical_form.h"

namespace certificate {

namespace {

bool nonNegative(const std::string& value, double& into, std::string& problem) {
    double v = 0;
    if (!parseReal(value, v) || v < 0) {
        problem = "takes a number of 0 or more";
        return true;
    }
    into = v;
    return true;
}

}  // namespace

bool applyCertificateSetting(CertificateSettings& s, const std::string& key, const std::string& value,
                             std::string& problem) {
    problem.clear();
    if (key == "certificate") {
        if (value == "1") s.atF6 = true;
        else if (value == "0") s.atF6 = false;
        else problem = "takes 1 (write it at F6) or 0";
        return true;
    }
    if (key == "laboratory_name") {
        if (value.empty()) problem = "takes a name (it is empty)";
        else s.laboratoryName = value;
        return true;
    }
    if (key == "laboratory_address") {
        s.laboratoryAddress = value;
        return true;
    }
    if (key == "decision_rule") {
        if (!decisionRuleFromText(value, s.rule)) problem = "takes simple or guarded";
        return true;
    }
    if (key == "u_bell_volume") return nonNegative(value, s.inputs.bellVolumePercent, problem);
    if (key == "u_temperature") return nonNegative(value, s.inputs.temperatureK, problem);
    if (key == "u_bell_pressure") return nonNegative(value, s.inputs.bellPressureMbar, problem);
    if (key == "u_pressure_loss") return nonNegative(value, s.inputs.pressureLossMbar, problem);
    if (key == "u_atmospheric") return nonNegative(value, s.inputs.atmosphericMbar, problem);
    if (key == "u_leak") return nonNegative(value, s.inputs.leakPercent, problem);
    if (key == "u_repeatability") return nonNegative(value, s.inputs.repeatabilityPercent, problem);
    if (key == "reading_resolution") return nonNegative(value, s.inputs.readingResolutionL, problem);
    return false;
}

results::StoredSettings settingsToStore(const CertificateSettings& s) {
    using results::exactNumber;
    return {
        {"laboratory_name", s.laboratoryName},
        {"laboratory_address", s.laboratoryAddress},
        {"decision_rule", s.rule == DecisionRule::guarded ? "guarded" : "simple"},
        {"u_bell_volume", exactNumber(s.inputs.bellVolumePercent)},
        {"u_temperature", exactNumber(s.inputs.temperatureK)},
        {"u_bell_pressure", exactNumber(s.inputs.bellPressureMbar)},
        {"u_pressure_loss", exactNumber(s.inputs.pressureLossMbar)},
        {"u_atmospheric", exactNumber(s.inputs.atmosphericMbar)},
        {"u_leak", exactNumber(s.inputs.leakPercent)},
        {"u_repeatability", exactNumber(s.inputs.repeatabilityPercent)},
        {"reading_resolution", exactNumber(s.inputs.readingResolutionL)},
    };
}

CertificateSettings settingsOfSeries(const results::StoredSeries& series, const CertificateSettings& today) {
    if (series.formVersion < 3 || series.settings.empty()) return today;
    CertificateSettings s;
    s.atF6 = today.atF6;
    std::string problem;
    for (const auto& [key, value] : series.settings)
        if (key != "certificate") applyCertificateSetting(s, key, value, problem);
    return s;
}

}  // namespace certificate
