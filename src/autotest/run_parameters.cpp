/*
 * Turns the operator's texts for one test into the figures an automatic run works with.
 * readRunTestData fills the inputs, runTestDataUsable has to accept them before
 * workOutTestParameters divides by three of them, and testPulsesInRange then judges the outcome.
 * Everything passes through the one AutomaticTestRun, so bellNeedsFilling depends on both
 * neededVolume and a prior setAvailableLitres.
 */
#include "autotest/run_parameters.h"

#include "measurement/run_time_limit.h"
#include "platform/text_number.h"

#include <cmath>
#include <cstdint>
#include <limits>

void readRunTestData(const BenchState& bench, AutomaticTestRun& run) {
    const TestData& d = bench.testData;
    const int t = run.testNumber;
    run.flowRate = textToReal(d.flowRateText[t].str());
    run.testVolume = textToReal(d.testVolumeText[t].str());
    run.cyclicVolume = textToReal(d.cyclicVolumeText.str());
    run.marksPerCycle = textToReal(d.marksText.str());
    long stabilisation = textToInteger(d.stabilisationTimeText[t].str());
    // Checked while still a long, because the cast below would turn 65537 into 1.
    if (stabilisation < std::numeric_limits<std::int16_t>::min() || stabilisation > std::numeric_limits<std::int16_t>::max())
        stabilisation = 0;
    run.stabilisationTime = static_cast<std::int16_t>(stabilisation);
    run.testValve = flowLineValve(t >= 1 && t <= 3 ? t : 1);
}

bool runTestDataUsable(const AutomaticTestRun& run) {
    return run.flowRate > 0 && run.testVolume > 0 && run.cyclicVolume > 0 && run.marksPerCycle > 0;
}

void workOutTestParameters(AutomaticTestRun& run) {
    run.meterConstant = run.cyclicVolume / run.marksPerCycle;
    // Only whole cycles are run: 95 litres at 10 per cycle gives 9.5, rounded to 10, so
    // realTestVolume becomes 100. Under half a cycle rounds to 0, and testPulsesInRange then
    // refuses the run.
    run.cycles = std::lround(run.testVolume / run.cyclicVolume);
    run.testPulses = std::lround(run.marksPerCycle * static_cast<double>(run.cycles));
    run.realTestVolume = static_cast<double>(run.cycles) * run.cyclicVolume;
    run.maxTestTime = testTimeLimit(run.testVolume / run.flowRate * 2.1 * 3600);
    // Flow during stabilisation counts too: 3600 per hour for 30 s with 100 litres of test needs
    // (30 + 100) * 1.1 = 143 litres.
    run.neededVolume = (run.flowRate / 3600 * run.stabilisationTime + run.realTestVolume) * 1.1;
}

bool testPulsesInRange(const AutomaticTestRun& run) { return run.testPulses >= 1 && run.testPulses <= maxTestPulses; }

void setAvailableLitres(AutomaticTestRun& run, double bellReading) {
    run.bellReading = bellReading;
    run.availableLitres = bellCapacity - bellReading;
}

bool bellNeedsFilling(const AutomaticTestRun& run) { return run.availableLitres - run.neededVolume < 0; }

std::string refusedTestDataItem(const AutomaticTestRun& run) {
    const std::string t = std::to_string(run.testNumber);
    // Negatives are looked for before zeros, so a negative flow rate is reported even when the
    // volume is 0.
    if (run.flowRate < 0) return "THE FLOW RATE OF TEST " + t;
    if (run.testVolume < 0) return "THE TEST VOLUME OF TEST " + t;
    if (run.flowRate == 0 || run.testVolume == 0) return "";
    if (run.cyclicVolume <= 0) return "THE CYCLIC VOLUME";
    if (run.marksPerCycle <= 0) return "THE NUMBER OF MARKS";
    return "";
}

bool anyTestToRun(const TestData& d) {
    for (int t = 1; t <= 3; ++t)
        if (textToReal(d.flowRateText[t].str()) != 0 && textToReal(d.testVolumeText[t].str()) != 0) return true;
    return false;
}

std::string testPulsesRefusal(const AutomaticTestRun& run) {
    const std::string pulses = std::to_string(run.testPulses);
    if (run.testPulses < 1) return "COME TO " + pulses + ", BELOW 1";
    return "COME TO " + pulses + ", OVER " + std::to_string(maxTestPulses);
}
