// The seven sensor values sampled together during a test run, and their
// means written over the live values once the run is over. Both test runs
// (manual and automatic) take and average them the same way.
#pragma once
#include "state/bench_state.h"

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

SampleSet takeSampleSet(BenchState& bench);
// With count >= 1, each of the seven live values becomes the mean of its
// count samples (sets 1..count); with count 0 the live values stay.
void writeSampleMeans(BenchState& bench, const SampleSets& sets, int count);
// The mean flow rate of a run: the mean of flow samples 1..count, or, when
// none was taken, the last flow rate the run read (a test with a mean flow
// of 0 counts as not done).
double meanFlowRateOf(const FlowSamples& samples, int count, double lastFlowReading);
