// The values a bench of this kind can have, for every number the operator
// types into the test data, the sensors calibration, the bell calibration
// table, the meter readings and the meters' data: the field editors refuse a typed value
// outside them, and a test does not start while a setting lies outside (a
// settings file may still hold one: it loads as it is).
#pragma once
#include "screen/field_editors.h"
#include "state/bench_state.h"

#include <optional>
#include <string>

namespace valueRanges {
// TEST DATA, in the order of its screen's fields 1..15.
const NumberRange& testDataField(int field);
const NumberRange& span();          // a sensor's span factor
const NumberRange& bellTableLitres();  // a point of the bell calibration table
const NumberRange& meterReading();  // an index read off a meter, litres
const NumberRange& meterCyclicVolume();  // METERS DATA, litres
const NumberRange& meterMaxPressure();   // METERS DATA, bar
}  // namespace valueRanges

// A setting outside its range: the item as the screen labels it, its text,
// and the range.
struct SettingOutOfRange {
    std::string item, text, range;
};

// The first setting that judges or corrects the errors and lies outside its
// range: the limits, the stabilisation times and the atmospheric pressure of
// the test data, then the span factors.
std::optional<SettingOutOfRange> settingOutOfRange(const BenchState& bench);

// The flow rate and volume of the one test a manual run is to make (1..3)
// outside their ranges; 0 does not leave that test out but is refused.
std::optional<SettingOutOfRange> chosenTestOutOfRange(const BenchState& bench, int testNumber);
