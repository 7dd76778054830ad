// What one page of a certificate says, worked out from a stored series
// alone: the meter and its series, the conditions of each test, and the
// results with their uncertainty and the decision. The PDF only draws it.
#pragma once
#include "certificate/decision_rule.h"
#include "certificate/repeatability.h"
#include "certificate/uncertainty_budget.h"
#include "results/stored_series.h"

#include <string>
#include <vector>

namespace certificate {

extern const char* const implausibleErrorNote;  // "check the meter's pulse output and cyclic volume"

struct ResultRow {
    int test = 0;
    std::string kind;
    double flowRate = 0;  // l/h, mean of the run
    bool hasResult = false;
    double error = 0, expandedU = 0;
    double lowest = 0, highest = 0;
    std::string decision;  // PASS, CONDITIONAL PASS, CONDITIONAL FAIL, FAIL, NO RESULT
    bool implausible = false;
    bool capabilityTooLow = false;  // simple rule, U beyond a third of the tolerance
    bool flowOffTestData = false;  // mean flow rate beyond the margin from the test data's
    std::string flowRateSetting;   // l/h, as set in the test data
    Repeatability repeatability;   // of the test's runs; error is their mean
    Budget budget;
};

struct ConditionsRow {
    int test = 0;
    double bellTemperature = 0, bellPressure = 0, inletTemperature = 0, outletTemperature = 0;
    double atmosphericPressure = 0, meterTemperature = 0, meterAbsolutePressure = 0, pressureLoss = 0;
};

struct CertificatePage {
    int meter = 0;
    std::string number;  // bench, its series number and meter: "BENCH-A/17-2"
    std::string laboratoryName, laboratoryAddress;
    std::string customerName, customerAddress;  // the meter's customer, else the setting's
    std::string method, limitsFrom;
    std::string calibrationDate;  // the test date of the series, ISO ("2026-12-22")
    std::string issueDate;        // ISO: the day the series was stored (F6 issues the certificate)
    Traceability bell, temperatureSensors, pressureSensors;
    std::string authorisedBy, authorisedFunction;
    results::MeterIdentity identity;
    std::string operatorName, testDate, storedAtUtc, benchId, remarks;
    std::int64_t seriesNumber = 0;  // the series' number on its bench (never a row id of the database)
    std::string bellTableSha256, spansSha256;
    std::string seriesHash, seriesSignature;  // to check the page against the database
    std::vector<ConditionsRow> conditions;
    std::vector<ResultRow> rows;
    std::string ruleStatement;
    std::string leakStatement;  // where the budget's leak comes from: the series' leakage test, or the setting
    bool simulated = false;  // measured on the simulated bench: across the page, no calibration
    // Made again: when the first under its number was issued; amended: the
    // certificate it replaces and why (certificate_issues.h).
    std::vector<std::string> issueNotes;
};

// The test date as typed on METERS DATA (DD/MM/YY, DD-MM-YYYY and the
// like) in ISO form, a two-digit year in the century that puts it at or
// before storedAtUtc; empty when the text is no date.
std::string isoTestDate(const std::string& typed, const std::string& storedAtUtc);

// Counts per litre of the bell counter over the whole table (first to last
// point) from the bytes of TABLA.DAT; 0 when the table says nothing usable.
double meanCountsPerLitre(const std::vector<std::uint8_t>& tablaDat);

// One page per meter that has at least one result or identification text,
// made with the settings stored with the series (today's only for a series
// stored before they were; see settingsOfSeries).
std::vector<CertificatePage> certificatePages(const results::StoredSeries& series,
                                              const CertificateSettings& today);

// Each result of the series gets the verdict its certificate prints and the
// rule it is decided by (NO RESULT for a meter without one), from the
// settings stored with it: what F6 stores beside the simple verdict.
void addPrintedVerdicts(results::StoredSeries& series, const CertificateSettings& today);

}  // namespace certificate
