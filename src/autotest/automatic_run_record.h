// The record of one automatic test run and the counting state of each meter
// channel. A run owns it only while it runs.
#pragma once
#include "measurement/sample_set.h"
#include "state/bench_state.h"
#include "state/counted_string.h"
#include "wiring/bench_wiring.h"

#include <cstdint>

constexpr int maxTestPulses = 32767;  // testPulses is a signed 16-bit count; remainingPulses starts at testPulses + 1

// A change of a meter channel between two passes may stand for several
// pulses of a fast meter: the channel holds the bell count at the meter's
// latest pulse, so the bell volume between the two values, against the bell
// volume of one pulse, tells how many. At most this many in one change, each
// within a fifth of a pulse of a whole number; anything else cannot be told
// apart and the meter has no result.
constexpr long maxPulsesPerChange = 10;
constexpr double pulseTolerance = 0.2;
// Pulse rate (per second, from the test data) above which a run is not
// started: a pass of the measuring loop lasts up to about 0.8 s on a sound
// bench (a sensor scan, a slow answer), and maxPulsesPerChange must not be
// reached in one.
constexpr double maxCountablePulseRate = 12.0;

struct MeterCount {
    std::uint32_t previousValue = 0;  // channel value seen at the previous pass (24 bits)
    bool counting = false;            // the channel has changed at least once in this run
    std::uint32_t firstValue = 0;     // channel value at its first change
    std::uint16_t remainingPulses = 0;
    std::uint32_t lastValue = 0;  // channel value at the change that brought remainingPulses to 0
    long countedPulses = 0;       // pulses from firstValue to previousValue
    long extraPulses = 0;         // pulses of the last change past the test pulses
    double litresPerPulse = 0;    // bell litres of one pulse as counted so far (0: none yet)
    bool pulsesUnclear = false;   // a change that stands for no whole number of pulses
    int restarts = 0;             // starts again before the first pulse was counted
};

inline bool meterFinished(const MeterCount& c) { return c.counting && c.remainingPulses == 0 && !c.pulsesUnclear; }
inline bool meterUnfinished(const MeterCount& c) { return c.counting && c.remainingPulses != 0 && !c.pulsesUnclear; }

struct AutomaticTestRun {
    int testNumber = 1;
    double flowRate = 0, testVolume = 0, cyclicVolume = 0, marksPerCycle = 0;
    std::int16_t stabilisationTime = 0;
    Valve testValve = Valve::V3;
    std::int64_t lineOpenedUs = 0;  // on the platform clock, when the flow line was asked open

    double meterConstant = 0;
    long cycles = 0;
    // Held wider than its 16 bits so that a value out of range can be logged
    // as worked out; a run refuses to count outside 1..maxTestPulses.
    long testPulses = 0;
    double realTestVolume = 0;
    std::uint16_t maxTestTime = 0;
    double neededVolume = 0, availableLitres = 0, bellReading = 0;

    Array1<MeterCount, 3> meter{};
    std::uint32_t bellCountAtPass = 0;  // bell counter read with the meter channels at the latest pass
    std::uint32_t bellCountAtStart = 0;  // bell counter as the measuring loop began
    // Whole seconds on the monotonic clock, not the time of day: a run that
    // crosses midnight keeps its elapsed time.
    std::int64_t startTime = 0;
    std::uint16_t elapsedTime = 0;
    double currentFlowRate = 0;
    RunSamples samples;
    std::uint8_t lastKey = 0;
    bool timeUp = false;

    // Results of the run.
    Array1<double, 3> meterBellVolume{};
    Array1<double, 3> meterErrorOfRun{};
    Array1<bool, 3> meterHasResult{};  // an error was worked out for the meter
    double meanFlow = 0;
};

// The runs of one test in the automatic sequence: which run this is, of how
// many, and how many of them gave results (kept in the bench state's runs of
// the test, whose means the test's results are).
struct TestRepeats {
    int run = 1, runs = 1;
    bool measured = false;  // the latest run reached its measuring loop
    bool afterMinimum = false;  // the run before it stopped at the bell's minimum level
    int runsKept = 0;
};
