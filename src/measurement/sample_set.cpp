#include "measurement/sample_set.h"

SampleSet takeSampleSet(BenchState& bench) {
    SampleSet s;
    s.bellTemperature = bench.bellTemperature();
    s.benchInletTemperature = bench.benchInletTemperature();
    s.benchOutletTemperature = bench.benchOutletTemperature();
    s.bellPressure = bench.bellPressure();
    for (int m = 1; m <= 3; ++m) s.pressureLoss[m] = bench.pressureLoss(m);
    return s;
}

void writeSampleMeans(BenchState& bench, const SampleSets& sets, int count) {
    if (count < 1) return;
    if (count > maxSampleSets) count = maxSampleSets;
    SampleSet sum;
    for (int n = 1; n <= count; ++n) {
        const SampleSet& s = sets[n];
        sum.bellTemperature += s.bellTemperature;
        sum.benchInletTemperature += s.benchInletTemperature;
        sum.benchOutletTemperature += s.benchOutletTemperature;
        sum.bellPressure += s.bellPressure;
        for (int m = 1; m <= 3; ++m) sum.pressureLoss[m] += s.pressureLoss[m];
    }
    bench.bellTemperature() = sum.bellTemperature / count;
    bench.benchInletTemperature() = sum.benchInletTemperature / count;
    bench.benchOutletTemperature() = sum.benchOutletTemperature / count;
    bench.bellPressure() = sum.bellPressure / count;
    for (int m = 1; m <= 3; ++m) bench.pressureLoss(m) = sum.pressureLoss[m] / count;
}

double meanFlowRateOf(const FlowSamples& samples, int count, double lastFlowReading) {
    if (count < 1) return lastFlowReading;
    if (count > maxFlowSamples) count = maxFlowSamples;
    double sum = 0;
    for (int n = 1; n <= count; ++n) sum += samples[n];
    return sum / count;
}
