#include "state/value_ranges.h"

namespace {

// The bench's flow lines take up to this (l/h), its bell 500 litres.
constexpr double highestLineFlow = 25000;

const NumberRange testDataRanges[15] = {
    {0, 100, true},            // TESTING CYCLIC VOLUME (L.)
    {1, 99, false, true},      // PULSES CYCLIC VOLUME
    // FLOW RATE TEST 1..3 (L/H) and VOLUME TEST 1..3 (litres): 0 leaves the
    // test out, as the runs have always taken it.
    {0, highestLineFlow, true, false, true},
    {0, highestLineFlow, true, false, true},
    {0, highestLineFlow, true, false, true},
    {0, bellCapacity, true, false, true},
    {0, bellCapacity, true, false, true},
    {0, bellCapacity, true, false, true},
    {-50, 50},                 // MAXIMUM ERROR TESTS 1-2
    {-50, 50},                 // MINIMUM ERROR TESTS 1-2
    {0, 50},                   // ERROR TOLERANCE TEST 3(+-)
    {0, 99, false, true},      // STABILITATION TIME TEST 1..3 (s)
    {0, 99, false, true},
    {0, 99, false, true},
    {500, 1100},               // ATMOSPHERIC PRESSURE(mbar)
};

const char* const testDataLabels[15] = {
    "TESTING CYCLIC VOLUME (L.)", "PULSES CYCLIC VOLUME", "FLOW RATE TEST 1 (L/H)", "FLOW RATE TEST 2 (L/H)",
    "FLOW RATE TEST 3 (L/H)",     "VOLUME TEST 1",        "VOLUME TEST 2",          "VOLUME TEST 3",
    "MAXIMUM ERROR TESTS 1-2",    "MINIMUM ERROR TESTS 1-2", "ERROR TOLERANCE TEST 3", "STABILITATION TIME TEST 1",
    "STABILITATION TIME TEST 2",  "STABILITATION TIME TEST 3", "ATMOSPHERIC PRESSURE(mbar)",
};

std::string testDataText(const TestData& d, int f) {
    if (f == 1) return d.cyclicVolumeText.str();
    if (f == 2) return d.marksText.str();
    if (f <= 5) return d.flowRateText[f - 2].str();
    if (f <= 8) return d.testVolumeText[f - 5].str();
    if (f == 9) return d.maxErrorText.str();
    if (f == 10) return d.minErrorText.str();
    if (f == 11) return d.toleranceText.str();
    if (f <= 14) return d.stabilisationTimeText[f - 11].str();
    return d.atmosphericPressureText.str();
}

}  // namespace

namespace valueRanges {
const NumberRange& testDataField(int field) { return testDataRanges[field < 1 || field > 15 ? 0 : field - 1]; }
const NumberRange& span() {
    static const NumberRange r{0.5, 2};
    return r;
}
const NumberRange& bellTableLitres() {
    static const NumberRange r{0, bellCapacity};
    return r;
}
const NumberRange& meterReading() {
    static const NumberRange r{0, 999999};
    return r;
}
const NumberRange& meterCyclicVolume() {
    static const NumberRange r{0, 100, true};
    return r;
}
const NumberRange& meterMaxPressure() {
    // bar, as the screen labels the field: no meter tested on a bell prover
    // is built for more than 100 bar
    static const NumberRange r{0, 100, true};
    return r;
}
}  // namespace valueRanges

std::optional<SettingOutOfRange> settingOutOfRange(const BenchState& bench) {
    // Fields 1 to 8 (cyclic volume, marks, flow rates, volumes) are judged
    // by each automatic run itself, which refuses a test it cannot count and
    // runs the others; a flow rate or volume of 0 leaves a test out.
    for (int f = 9; f <= 15; ++f) {
        const std::string text = testDataText(bench.testData, f);
        const NumberRange& range = valueRanges::testDataField(f);
        if (!inRange(range, text)) return SettingOutOfRange{testDataLabels[f - 1], text, rangeText(range)};
    }
    for (int i = 1; i <= 8; ++i) {
        const std::string text = bench.spanText[i].str();
        if (!inRange(valueRanges::span(), text))
            return SettingOutOfRange{"SPAN OF SENSOR " + std::to_string(i), text, rangeText(valueRanges::span())};
    }
    return std::nullopt;
}

std::optional<SettingOutOfRange> chosenTestOutOfRange(const BenchState& bench, int testNumber) {
    if (testNumber < 1 || testNumber > 3) return std::nullopt;
    for (int f : {2 + testNumber, 5 + testNumber}) {
        NumberRange range = valueRanges::testDataField(f);
        range.zeroForNone = false;  // the test chosen is to be run
        const std::string text = testDataText(bench.testData, f);
        if (!inRange(range, text)) return SettingOutOfRange{testDataLabels[f - 1], text, rangeText(range)};
    }
    return std::nullopt;
}
