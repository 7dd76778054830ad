// One stored series as the results database keeps it: what the bench state
// held at F6 when a result file was stored, with where and when, the limits
// and conditions of every test and the calibration in force. The certificate
// and the command-line verbs read only this record, never the live bench.
#pragma once
#include "state/counted_string.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace results {

// The seven identification texts of a meter, as typed on METERS DATA.
struct MeterIdentity {
    std::string type, model, manufacturer, serialNumber, customer, cyclicVolume, maxPressure;
    bool operator==(const MeterIdentity&) const = default;
};

// "PASS" / "FAIL" against the limits in force; "NO RESULT" for a meter that
// gave none in a test that was done (not mounted, or it did not finish).
enum class Verdict { noResult, pass, fail };

struct MeterResult {
    std::optional<double> error;        // percent; empty: no result
    double pressureLoss = 0;            // mbar, mean of the run
    std::optional<bool> high;           // HIGH flag of the status inputs; test 3 only
    double lowestError = 0, highestError = 0;  // percent, the limits in force for this meter
    Verdict verdict = Verdict::noResult;
    double temperature = 0;             // degrees C at the meter
    double absolutePressure = 0;        // mbar at the meter
    // The verdict the certificate prints for it, by the decision rule in
    // force when the series was stored ("guarded": PASS, CONDITIONAL PASS,
    // CONDITIONAL FAIL, FAIL; "simple": PASS, FAIL; NO RESULT for none);
    // form 5 on, empty in the forms before.
    std::string decisionRule, decision;
    bool operator==(const MeterResult&) const = default;
};

// One meter in one run of a test, as observed (form 4 on).
struct MeterRunRecord {
    std::optional<double> error;        // percent; empty: no result in this run
    double correctedVolume = 0;         // litres, the bell's volume corrected to the meter
    double pressureLoss = 0;            // mbar, the run's mean
    // automatic: the channel's values (bell counts) at its first and last
    // counted pulse and the pulses between; manual: 0
    std::int64_t firstChannelValue = 0, lastChannelValue = 0, pulses = 0;
    double initialReading = 0, finalReading = 0;  // manual: the meter's index, litres; automatic: 0
    bool operator==(const MeterRunRecord&) const = default;
};

// Runs of one test a stored series can hold: far above the repetitions of a
// sequence, for a manual test repeated by hand.
constexpr std::size_t maxStoredRuns = 100;

// One run of a test with what it observed: with the bell table the test was
// measured under, each meter's error of the run can be worked out again from
// these figures alone (form 4 on).
struct RunRecord {
    int run = 1;                        // 1, 2, ... within its test
    std::string measuredAtUtc;
    double meanFlowRate = 0;            // l/h
    double bellTemperature = 0, bellPressure = 0, inletTemperature = 0, outletTemperature = 0;  // run means
    double atmosphericPressure = 0;     // mbar
    // automatic: litres per pulse, the test pulses and the whole cycles'
    // volume they stand for, the bell counter as the measuring loop began and
    // ended; manual: 0
    double meterConstant = 0, realTestVolume = 0;
    std::int64_t testPulses = 0, bellCountAtStart = 0, bellCountAtEnd = 0;
    std::int64_t runSeconds = 0;        // the run's time, whole seconds
    double initialBellReading = 0, finalBellReading = 0;  // manual: the bell's readings, litres; automatic: 0
    Array1<MeterRunRecord, 3> meters;
    bool operator==(const RunRecord&) const = default;
};

// The leakage test in force when the series was stored (form 4 on);
// testedAtUtc empty: none had been made since the program started.
struct LeakageRecord {
    std::string testedAtUtc;
    std::int64_t seconds = 0;
    double litres = 0;                  // the bell volume lost over that time
    bool operator==(const LeakageRecord&) const = default;
};

struct TestResult {
    int test = 0;                 // 1 QMAX, 2 0.2 QMAX, 3 QMIN
    std::string kind;             // "automatic" or "manual"
    double meanFlowRate = 0;      // l/h
    std::string flowRateText, testVolumeText;  // the test data as typed (l/h, litres)
    double bellTemperature = 0, bellPressure = 0;            // run means, degrees C and mbar
    double inletTemperature = 0, outletTemperature = 0;      // run means, degrees C
    double atmosphericPressure = 0;                          // mbar, the setting in force
    std::string measuredAtUtc;    // wall clock when its results were computed, "2026-12-22T08:19:12Z"
    bool flowOffTestData = false; // its mean flow rate lay beyond the installation's margin from the test data's
    // The calibration the test was measured under: the SHA-256 of TABLA.DAT
    // and SPAN.DAT as they were in force when its run ended.
    std::string bellTableSha256, spansSha256;
    Array1<MeterResult, 3> meters;
    std::vector<RunRecord> runs;  // form 4 on: every run that gave results; the errors above are their means
    bool operator==(const TestResult&) const = default;
};

// A settings file of the calibration in force, kept once per content.
struct CalibrationFile {
    std::string name;                   // "TABLA.DAT" or "SPAN.DAT"
    std::string sha256;                 // hex, of contents
    std::vector<std::uint8_t> contents;
    bool operator==(const CalibrationFile&) const = default;
};

// The canonical form a series is written in: 1 before the tests carried
// their time, flow flag and calibration, and the series its bench kind; 2
// before the series carried the program's version and the settings its
// certificate is made from; 3 before the tests carried their runs with
// what each observed and the series the last leakage test; 4 before each
// result carried the verdict its certificate prints, with the rule.
constexpr int currentFormVersion = 5;

// Settings in force at F6 that the certificate shows or is computed from
// (the laboratory's texts, the decision rule, the input uncertainties), by
// the name of their key in GASBENCH.CFG; numbers as their exact decimal
// text. A certificate made later reads them from here, never from the
// settings of its day.
using StoredSettings = std::map<std::string, std::string>;

struct StoredSeries {
    std::int64_t id = 0;          // given by the database; 0 before it is stored
    int formVersion = currentFormVersion;
    std::string uid;              // 32 hex digits made at F6: the same series is never stored twice
    std::string benchId;
    std::int64_t benchSequence = 0;  // 1, 2, ... on its bench: its place in the chain
    std::string storedAtUtc;      // "2026-12-22T08:19:12Z"
    std::string resultFile;       // base name of the .DCE file, e.g. "12059800"
    std::string operatorName, testDate, remarks;  // as typed
    Array1<MeterIdentity, 3> meters;
    std::string maxErrorText, minErrorText, toleranceText;  // the limits as typed
    std::string cyclicVolumeText, marksText;                // test data of the automatic test
    bool simulated = false;       // measured on the simulated bench: no calibration of a meter
    std::string programVersion;   // the program that stored it, "gasbench 1.0.0"; form 3 on
    StoredSettings settings;      // form 3 on; empty in the forms before
    LeakageRecord leakage;        // form 4 on
    std::vector<TestResult> tests;  // the tests done, in order
    // The calibration the tests were measured under (of the last test, where
    // a recalibration came between them; each test names its own by hash).
    CalibrationFile bellTable, spans;
    std::string previousHash;     // hash of the series before it on the bench; 64 zeros for the first
    std::string hash;             // SHA-256 over the canonical form, previousHash included
    std::string signature;        // Ed25519 of the hash's 64 hex digits by the bench's key
    bool operator==(const StoredSeries&) const = default;
};

const char* verdictText(Verdict v);
bool verdictFromText(const std::string& text, Verdict& v);

}  // namespace results
