// The measuring loop of both test runs: the passes between the opening of
// the test's flow line and the end of the run. What both runs do in a pass is
// here; each run gives its own steps at their places in the pass.
#pragma once
#include "measurement/sample_set.h"
#include "state/bench_state.h"
#include "wiring/bench_wiring.h"

#include <functional>

// The bell's minimum-level input: a status without bellAboveMinimum sets
// atMinimum. A query without answer keeps the last status; a run starts from
// statusBit::bellAboveMinimum, so until module 02 first answers the bell
// counts as above its minimum.
void checkBellLevel(BenchState& bench, BenchStatus& status, bool& atMinimum);

// A run as its measuring loop sees it: the values the loop reads and keeps
// for the run, and the run's own steps (an empty step does nothing).
struct MeasuringLoop {
    RunSamples& samples;
    double& currentFlowRate;    // read in every pass
    const double& bellReading;  // the run's latest bell reading, for the live state
    BenchStatus& bellStatus;    // the last status module 02 gave
    bool& stopped;              // the bell reached its minimum level
    std::function<void()> firstSteps;
    // Whether this pass's flow rate may be a flow sample; empty: always.
    std::function<bool(double flowRate)> flowSampleCounts;
    std::function<void()> readings;
    std::function<void()> lastSteps;
    std::function<bool()> over;  // asked at the end of every pass
};

// Each pass, in this order: the run's first steps; the bell's level; the flow
// rate read, kept as a flow sample where the run lets it count, and shown in
// the measuring box; the run's readings; the live state; the sensors on every
// samplePasses-th pass; a wait of passMs; the run's last steps. A pass always
// runs to its end: the loop ends after the pass at whose end the run is over.
void runMeasuringLoop(BenchState& bench, const MeasuringLoop& loop);
