// The record of one manual test run, shared by its phases: the test and its
// parameters, the readings of the bell, the clock values and samples of the
// measuring loop, and the results. A run owns it only while it runs.
#pragma once
#include "measurement/sample_set.h"
#include "state/bench_state.h"
#include "state/counted_string.h"
#include "wiring/bench_wiring.h"

#include <cstdint>

struct ManualTestRun {
    int testNumber = 1;
    double flowRate = 0, testVolume = 0;
    Valve testValve = Valve::V3;
    double availableLitres = 0;
    std::uint16_t maxTestTime = 0;

    double initialBellReading = 0, bellReading = 0;
    // Whole seconds on the run clock (monotonic), not the time of day: a run
    // that crosses midnight keeps its elapsed time and its time limit.
    std::int64_t startTime = 0;
    std::int64_t lineOpenedUs = 0;  // on the platform clock, when the flow line was asked open
    std::uint16_t elapsedTime = 0;
    double initialFlowReading = 0, currentFlowRate = 0;
    RunSamples samples;
    bool volumeReached = false, timeUp = false;
    // The module acknowledged that the flow line closed at the test volume.
    bool flowLineClosed = false;
    double meanFlow = 0;

    double finalBellReading = 0, uncorrectedVolume = 0;
    Array1<double, 3> correctedVolume{}, error{};
    Array1<bool, 3> meterHasResult{};  // an error was worked out for the meter
};
