// The program-wide bench state: settings records, calibration, live sensor
// values, test results, terminal data, the module link, the saved-screen
// slots, the logs and the shell's variables. Everything starts at zero.
#pragma once
#include "screen/saved_screen.h"
#include "state/counted_string.h"
#include "state/log_file.h"
#include "state/serial_port.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr double bellCapacity = 500.0;         // litres
constexpr double noResultError = 99.9;         // the error held for a meter without a result
constexpr std::size_t mostRunsOfATest = 100;   // runs one test keeps (the journal's and the database's bound)

struct MetersData {
    Array1<CountedString<15>, 3> meterType, meterModel, meterManufacturer, meterSerialNumber,
        spareMeterText, meterCustomer;
    Array1<CountedString<6>, 3> meterCyclicVolumeText, maxPressureText;
    CountedString<15> operatorName;
    CountedString<8> testDate;
    CountedString<50> remarks;
    bool operator==(const MetersData&) const = default;
};

struct TestData {
    CountedString<6> cyclicVolumeText, marksText;
    Array1<CountedString<6>, 3> flowRateText, testVolumeText;
    CountedString<6> maxErrorText, minErrorText, toleranceText;
    Array1<CountedString<6>, 6> presetText;
    Array1<CountedString<6>, 3> stabilisationTimeText;
    CountedString<6> atmosphericPressureText;
    bool operator==(const TestData&) const = default;
};

struct TerminalImport {
    Array1<CountedString<20>, 3> terminalType, terminalModel, terminalManufacturer,
        terminalSerialNumber, terminalCustomer, terminalCyclicVolume, terminalMaxPressure;
    Array1<Array1<CountedString<20>, 3>, 3> terminalInitialText;  // [meter][test]
    Array1<Array1<CountedString<20>, 3>, 3> terminalFinalText;    // [meter][test]
    std::uint8_t terminalBlock = 0;
};

using Results = Array1<Array1<double, 3>, 3>;  // [test][meter]

// How the results of a test were taken: counted meter pulses (F4) or index
// readings (F9). none: the test has no result.
enum class TestKind : std::uint8_t { none = 0, automatic = 1, manual = 2 };

// The conditions a test's results were computed under: the run means and the
// atmospheric pressure setting at that moment, kept with the results so that
// a stored series can show what every error was corrected to.
struct TestConditions {
    double bellPressure = 0, inletTemperature = 0, outletTemperature = 0, atmosphericPressure = 0;
    Array1<double, 3> meterAbsolutePressure{};
    // The calibration the results were measured under: TABLA.DAT and
    // SPAN.DAT, in their files' layout, as in force when they were computed.
    std::vector<std::uint8_t> bellTableFile, spansFile;
    std::string measuredAtUtc;      // the records' wall clock then, "2026-12-22T08:19:12Z"
    bool flowOffTestData = false;   // the mean flow rate lay beyond the margin from the test data's
    bool operator==(const TestConditions&) const = default;
};

// What one meter showed in one run of a test, as observed: enough, with the
// run's own figures and the bell table in force, to work its error out again.
struct MeterObservation {
    bool hasResult = false;
    double error = noResultError;   // percent; noResultError without a result
    double correctedVolume = 0;     // litres: the bell's volume corrected to the meter's conditions
    double pressureLoss = 0;        // mbar, the run's mean
    // Automatic run: the meter channel's values (the bell counts latched at
    // the meter's first and last counted pulse) and the pulses from the one
    // to the other (the test pulses and any past them in the last change).
    std::uint32_t firstChannelValue = 0, lastChannelValue = 0;
    long pulses = 0;
    // Manual run: the meter's index at the start and at the end, litres.
    double initialReading = 0, finalReading = 0;
    bool operator==(const MeterObservation&) const = default;
};

// One run of a test, as observed. The means of the sensors are the ones the
// run's volumes were corrected with.
struct TestRun {
    TestKind kind = TestKind::none;
    std::string measuredAtUtc;      // the records' wall clock when its results were worked out
    double meanFlowRate = 0;        // l/h
    double bellTemperature = 0, bellPressure = 0, inletTemperature = 0, outletTemperature = 0;  // run means
    double atmosphericPressure = 0; // mbar, the setting in force
    // Automatic run: litres per pulse (cyclic volume / marks), the test
    // pulses with the volume they stand for (whole cycles), the bell counter
    // as the measuring loop began and ended, the run's time in whole seconds.
    double meterConstant = 0, realTestVolume = 0;
    long testPulses = 0;
    std::uint32_t bellCountAtStart = 0, bellCountAtEnd = 0;
    long runSeconds = 0;
    // Manual run: the bell's readings in litres when the flow line opened and
    // when it closed at the test volume.
    double initialBellReading = 0, finalBellReading = 0;
    Array1<MeterObservation, 3> meters{};
    bool operator==(const TestRun&) const = default;
};

// The last leakage test of the bench (F7): when it ended, how long it ran and
// the bell volume it lost. testedAtUtc empty: none since the program started.
struct LeakageTest {
    std::string testedAtUtc;
    long seconds = 0;
    double litres = 0;
    bool operator==(const LeakageTest&) const = default;
};

enum class JournalProblem : std::uint8_t { none, notWritten, notEmptied };

struct BenchState {
    // Operator shell
    std::uint8_t menuChoice = 0;
    bool endRequested = false;
    bool accessGranted = false;
    // Wrong keys at the access prompt since the key was last given: ESC
    // leaves the prompt but not the count, so the key cannot be tried in
    // pairs without end.
    int wrongAccessKeys = 0;
    // A test's mean flow rate this far (percent) from the flow rate of its
    // test data is marked as off it; an installation setting (flow_margin).
    double flowMarginPercent = 10;
    // Runs of each test in the automatic sequence, 1..5 (repetitions); the
    // test's results are the means of its runs.
    int repetitions = 1;

    // Settings records
    MetersData metersData;
    TestData testData;
    Array1<CountedString<8>, 11> positionText, pulsesText;  // bell calibration table
    Array1<CountedString<6>, 8> spanText;

    // Sensor calibration
    Array1<double, 8> spanFactor{};
    Array1<double, 3> pressureLossZero{};

    // Live sensor values, [1..8]; the named elements below refer into it.
    Array1<double, 8> sensorValue{};
    Array1<double, 8> sensorValueUncorrected{};
    // Readings (framed numeric answers) each analog channel has given since
    // the start; a channel at 0 has never answered and its value is no reading.
    Array1<std::uint32_t, 8> sensorReadings{};
    double& bellPressure() { return sensorValue[1]; }
    double& pressureLoss(int m) { return sensorValue[1 + m]; }
    double& oilTemperature() { return sensorValue[5]; }
    double& bellTemperature() { return sensorValue[6]; }
    double& benchInletTemperature() { return sensorValue[7]; }
    double& benchOutletTemperature() { return sensorValue[8]; }

    // Test results
    Results meterError{}, initialReading{}, finalReading{}, correctedBellVolume{}, meterTemperature{},
        meterPressureLoss{};
    Array1<double, 3> meanFlowRate{}, bellTemperatureMean{};
    Array1<bool, 3> pressureLossHigh{};
    Array1<TestKind, 3> testKind{};               // [test], set with the results by keepTestConditions
    Array1<TestConditions, 3> testConditions{};   // [test], the same
    // [test]: every run of the test that gave results, in order; the test's
    // results above are the means of these runs.
    Array1<std::vector<TestRun>, 3> testRuns{};
    // [test]: F6 stored the test's runs; the next manual run of the test
    // starts its runs again instead of adding to them (F8 and F4 clear them).
    Array1<bool, 3> runsStoredAtF6{};
    LeakageTest lastLeakageTest;                  // kept across F4, F6 and F8: the bench's, not a test's

    // The results journal (RESULTS.JNL) and F6: the result file the results
    // as they stand were stored under ("" while they are not stored; a test
    // that ends or a clearing of the results makes it ""), whether the
    // results came back from the journal at start-up and are still to be
    // shown on the results table, and a journal that could not be written or
    // emptied, with the system's reason, for the tests menu to tell.
    std::string resultsStoredAs;
    bool resultsRestored = false;
    JournalProblem journalProblem = JournalProblem::none;
    std::string journalProblemReason;

    // Hand-held terminal data, and the port record of the terminal link
    // (opened on COM2 for each transfer; interrupt line 3 refers to it once
    // a transfer has opened it there)
    TerminalImport terminalImport;
    SerialPort terminalPort;
    // Why the last transfer found no terminal on its line, for the error
    // boxes: the two lines name the port and the reason (a port that cannot
    // be opened, a port without DSR); both empty when the line was fine.
    std::string terminalLineFault, terminalLineFaultReason;
    // True when those two lines name TEMP.TXT instead (it could not be
    // created, written or read back): no fault of the terminal or its line.
    bool terminalFileFault = false;

    // Remote I/O module link
    SerialPort modulePort;
    bool modulePortOpen = false;
    CountedString<20> moduleCommand;
    CountedString<21> moduleAnswer;
    // A command that switched an output off went unanswered (the line was
    // silent, garbled or late), so an output may still be on: the tests
    // menu switches all off again until module 02 acknowledges it.
    bool outputsUnconfirmed = false;

    // Saved-screen slots
    SavedScreen savedScreen1, savedScreen2, fillingScreenSave;

    // Logs
    LogFile automaticLog, manualLog;
};

// The interrupt handler finds the port of its line here (lines 1..7).
extern Array1<SerialPort*, 7> portByIrqLine;
