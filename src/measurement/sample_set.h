// The seven sensor values sampled together during a test run, and their
// means written over the live values once the run is over. Both test runs
// (manual and automatic) take and average them the same way.
#pragma once
#include "state/bench_state.h"
#include "state/log_file.h"

#include <cstdint>

struct SampleSet {
    double bellTemperature = 0, benchInletTemperature = 0, benchOutletTemperature = 0, bellPressure = 0;
    Array1<double, 3> pressureLoss{};
};

// The pace of sampling both runs keep: a pass of 200 ms, a sample set on
// every 4th pass, a flow sample when more than 2 s have passed since the last.
constexpr int passMs = 200;
constexpr int samplePasses = 4;
constexpr std::int64_t flowSampleGap = 2;  // seconds

constexpr int maxSampleSets = 50;
using SampleSets = Array1<SampleSet, maxSampleSets>;

// Flow-rate samples of a run, 1..maxFlowSamples.
constexpr int maxFlowSamples = 50;
using FlowSamples = Array1<double, maxFlowSamples>;

// What a run samples while it measures, with the counters that say where
// the next sample goes.
struct RunSamples {
    FlowSamples flowSamples{};
    int nextFlowSample = 1;  // 1..maxFlowSamples + 1
    SampleSets sampleSets{};
    int nextSampleSet = 1;                // 1..maxSampleSets + 1
    int passesSinceSampleSet = 1;         // 1..samplePasses
    std::int64_t lastFlowSampleTime = 0;  // run clock seconds
    int flowSamplesTaken() const { return nextFlowSample - 1; }
    int sampleSetsTaken() const { return nextSampleSet - 1; }
};

// Every counter back to the first sample; the flow samples' gap from now.
void startSampling(RunSamples& samples, std::int64_t now);
// The flow rate of this pass is kept when more than flowSampleGap seconds
// have passed since the last one kept, there is room, and the run's own
// rule lets it count.
void sampleFlow(RunSamples& samples, double flowRate, std::int64_t now, bool counts = true);
// One pass of a run's loop: on every samplePasses-th the eight sensors are
// read and shown on the panel, and a sample set is taken once every
// correction sensor has been read since the start, while there is room.
void samplePass(BenchState& bench, RunSamples& samples);
// The live values become the means of the sample sets; returns the mean flow
// rate of the run (meanFlowRateOf).
double takeSampleMeans(BenchState& bench, const RunSamples& samples, double lastFlowReading);
// The nine lines of the means in the run's log.
void writeMeansLog(LogFile& log, BenchState& bench, int sampleSets, double meanFlow);

SampleSet takeSampleSet(BenchState& bench);
// With count >= 1, each of the seven live values becomes the mean of its
// count samples (sets 1..count); with count 0 the live values stay.
void writeSampleMeans(BenchState& bench, const SampleSets& sets, int count);
// The mean flow rate of a run: the mean of flow samples 1..count, or, when
// none was taken, the last flow rate the run read (a test with a mean flow
// of 0 counts as not done).
double meanFlowRateOf(const FlowSamples& samples, int count, double lastFlowReading);
