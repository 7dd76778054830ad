/*
 * Turns the text settings of the certificate into a CertificateSettings and back.
 * applyCertificateSetting takes one key and value at a time, settingsToStore writes the settings
 * out under the same keys, and settingsOfSeries replays such a stored set through
 * applyCertificateSetting. Both directions walk the same two tables of keys and member pointers,
 * while the remaining keys are spelled out in each. Whether a key is known and whether its value
 * is good are reported apart: the first by the return value, the second by problem.
 */
#include "certificate/certificate_settings.h"

#include "certificate/decision_rule.h"
#include "platform/text_number.h"
#include "results/canonical_form.h"

#include <string>

namespace certificate {

namespace {

// Returns true for a refused value too, since the result tells the caller that the key was
// recognised; the refusal is told by problem alone. The number is parsed into a local first, so a
// refused "-0.1" leaves into at its former value.
bool nonNegative(const std::string& value, double& into, std::string& problem) {
    double v = 0;
    if (!parseReal(value, v) || v < 0) {
        problem = "takes a number of 0 or more";
        return true;
    }
    into = v;
    return true;
}

// An ISO date with a day its month has, 1900..2099; empty is "not given".
bool isoDate(const std::string& value) {
    if (value.empty()) return true;
    if (value.size() != 10 || value[4] != '-' || value[7] != '-') return false;
    // The digits are checked before std::stoi sees them, so it cannot throw and cannot accept a
    // sign or a blank, as in "+026-03-14".
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (value[i] < '0' || value[i] > '9') return false;
    const int year = std::stoi(value.substr(0, 4)), month = std::stoi(value.substr(5, 2)),
              day = std::stoi(value.substr(8, 2));
    if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
    // The century rule matters within the range: 2000-02-29 is a date, 1900-02-29 is not.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= days[month - 1];
}

// Follows the contract of nonNegative: true in either case, and a refused date leaves into as it
// was. An empty value clears the date.
bool calibrationDate(const std::string& value, std::string& into, std::string& problem) {
    if (isoDate(value)) into = value;
    else problem = "takes a date as YYYY-MM-DD (" + value + " is none)";
    return true;
}

// Ties a key to its member, so that one loop can write the field and another read it. A row added
// to the table is thereby both accepted and stored.
struct TextSetting {
    const char* key;
    std::string CertificateSettings::*field;
};

// Texts of the certificate taken as written (empty: not given).
const TextSetting textSettings[] = {
    {"laboratory_address", &CertificateSettings::laboratoryAddress},
    {"customer_name", &CertificateSettings::customerName},
    {"customer_address", &CertificateSettings::customerAddress},
    {"method", &CertificateSettings::method},
    {"limits_from", &CertificateSettings::limitsFrom},
    {"authorised_by", &CertificateSettings::authorisedBy},
    {"authorised_function", &CertificateSettings::authorisedFunction},
};

struct TraceabilitySetting {
    const char* key;  // key_date holds the date of its last calibration
    Traceability CertificateSettings::*field;
};

// Each row answers to two keys: traceability_bell sets the text, traceability_bell_date the
// calibration date.
const TraceabilitySetting traceabilitySettings[] = {
    {"traceability_bell", &CertificateSettings::bell},
    {"traceability_temperature", &CertificateSettings::temperatureSensors},
    {"traceability_pressure", &CertificateSettings::pressureSensors},
};

}  // namespace

bool applyCertificateSetting(CertificateSettings& s, const std::string& key, const std::string& value,
                             std::string& problem) {
    // Cleared first, so a caller may reuse one string for many keys without seeing the refusal of
    // an earlier one.
    problem.clear();
    if (key == "certificate") {
        if (value == "1") s.atF6 = true;
        else if (value == "0") s.atF6 = false;
        else problem = "takes 1 (write it at F6) or 0";
        return true;
    }
    // The one text that may not be emptied: an empty value keeps the name already there, whereas
    // the texts of the table accept it.
    if (key == "laboratory_name") {
        if (value.empty()) problem = "takes a name (it is empty)";
        else s.laboratoryName = value;
        return true;
    }
    for (const TextSetting& t : textSettings)
        if (key == t.key) {
            s.*t.field = value;
            return true;
        }
    for (const TraceabilitySetting& t : traceabilitySettings) {
        if (key == t.key) {
            (s.*t.field).text = value;
            return true;
        }
        if (key == std::string(t.key) + "_date") return calibrationDate(value, (s.*t.field).calibrated, problem);
    }
    // decisionRuleFromText leaves the rule alone when it does not know the text, so a refused
    // value changes nothing.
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

// The values written here must be readable by applyCertificateSetting, because settingsOfSeries
// passes them through it. The key "certificate" is left out, and the reader takes that switch from
// today's settings.
results::StoredSettings settingsToStore(const CertificateSettings& s) {
    using results::exactNumber;
    results::StoredSettings stored = {
        {"laboratory_name", s.laboratoryName},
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
    for (const TextSetting& t : textSettings) stored[t.key] = s.*t.field;
    for (const TraceabilitySetting& t : traceabilitySettings) {
        stored[t.key] = (s.*t.field).text;
        stored[std::string(t.key) + "_date"] = (s.*t.field).calibrated;
    }
    return stored;
}

CertificateSettings settingsOfSeries(const results::StoredSeries& series, const CertificateSettings& today) {
    // All or nothing: such a series gets today's settings whole, never a mixture of stored and
    // present ones.
    if (series.formVersion < 3 || series.settings.empty()) return today;
    // Starts from the defaults and not from today, so that a setting missing from the series does
    // not change with the present configuration.
    CertificateSettings s;
    s.atF6 = today.atF6;
    std::string problem;
    // The results of the call are dropped on purpose: an unknown key has no effect, and a refused
    // value leaves the default in place. "certificate" is skipped so that a stored one cannot
    // override today's switch.
    for (const auto& [key, value] : series.settings)
        if (key != "certificate") applyCertificateSetting(s, key, value, problem);
    return s;
}

}  // namespace certificate
