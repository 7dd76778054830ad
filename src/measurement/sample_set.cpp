/*
 * Collects flow rates and sensor sets in a RunSamples while a run measures, then reduces them to
 * means. startSampling comes first, because its counters decide which array entries belong to the
 * run; sampleFlow and samplePass then fill the arrays, each through its own counter.
 * takeSampleMeans ends the sampling by overwriting the live values in the bench state, and
 * writeMeansLog reads them from there, so it has to follow before new readings replace them.
 */
#include "measurement/sample_set.h"

#include "hardware/remote_modules.h"
#include "measurement/meter_conditions.h"
#include "measurement/sensor_answers.h"
#include "measurement/tests_panel.h"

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
    // The divisor below is this held count too, so the mean stays that of the sets really summed.
    if (count > maxSampleSets) count = maxSampleSets;
    SampleSet sum;
    for (int set = 1; set <= count; ++set) {
        const SampleSet& s = sets[set];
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
    for (int sample = 1; sample <= count; ++sample) sum += samples[sample];
    return sum / count;
}

void startSampling(RunSamples& samples, std::int64_t now) {
    // Old entries stay in the arrays; the counters keep them out of the means.
    samples.nextFlowSample = samples.nextSampleSet = samples.passesSinceSampleSet = 1;
    samples.lastFlowSampleTime = now;
}

void sampleFlow(RunSamples& samples, double flowRate, std::int64_t now, bool counts) {
    // In whole seconds, more than 2 means at least 3: after a sample at 100, 102 is refused and
    // 103 kept. A refused pass leaves the time alone, so after a long wait the first pass that
    // counts is kept at once.
    if (now - samples.lastFlowSampleTime > flowSampleGap && samples.nextFlowSample <= maxFlowSamples && counts) {
        samples.flowSamples[samples.nextFlowSample] = flowRate;
        ++samples.nextFlowSample;
        samples.lastFlowSampleTime = now;
    }
}

void samplePass(BenchState& bench, RunSamples& samples) {
    // The counter starts at 1, so three calls make it 2, 3 and 4 and return; the fourth makes it 5
    // and goes on.
    if (++samples.passesSinceSampleSet <= samplePasses) return;
    readAnalogInputs(bench);
    showSensorValues(bench);
    // Reading and display go on when the sets are full; only the storing stops.
    if (samples.nextSampleSet <= maxSampleSets && correctionSensorsEverRead(bench)) {
        samples.sampleSets[samples.nextSampleSet] = takeSampleSet(bench);
        ++samples.nextSampleSet;
    }
    samples.passesSinceSampleSet = 1;
}

double takeSampleMeans(BenchState& bench, const RunSamples& samples, double lastFlowReading) {
    writeSampleMeans(bench, samples.sampleSets, samples.sampleSetsTaken());
    return meanFlowRateOf(samples.flowSamples, samples.flowSamplesTaken(), lastFlowReading);
}

void writeMeansLog(LogFile& log, BenchState& bench, int sampleSets, double meanFlow) {
    writeLogLine(log, "NUMERO DE CAPTURAS:= ", static_cast<long long>(sampleSets));
    writeLogLine(log, "TEMPERATURA MEDIA GASOMETRO:= ", bench.bellTemperature(), 2);
    writeLogLine(log, "TEMPERATURA MEDIA ENTRADA BANCO:= ", bench.benchInletTemperature(), 2);
    writeLogLine(log, "TEMPERATURA MEDIA SALIDA BANCO:= ", bench.benchOutletTemperature(), 2);
    writeLogLine(log, "PRESION MEDIA GASOMETRO:= ", bench.bellPressure(), 2);
    writeLogLine(log, "PERDIDA DE CARGA MEDIA CONTADOR 1:= ", bench.pressureLoss(1), 2);
    writeLogLine(log, "PERDIDA DE CARGA MEDIA CONTADOR 2:= ", bench.pressureLoss(2), 2);
    writeLogLine(log, "PERDIDA DE CARGA MEDIA CONTADOR 3:= ", bench.pressureLoss(3), 2);
    writeLogLine(log, "CAUDAL MEDIO:= ", meanFlow, 2);
}
