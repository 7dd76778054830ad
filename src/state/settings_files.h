// The four settings files in the bench folder: DATOS.DAT, ENSAYOS.DAT,
// SPAN.DAT and TABLA.DAT, one record of counted texts each.
#pragma once
#include "state/bench_state.h"

void loadMetersData(MetersData& metersData);
void saveMetersData(const MetersData& metersData);
void loadTestData(TestData& testData);
void saveTestData(const TestData& testData);
void loadSpans(Array1<CountedString<6>, 8>& spanText);
void saveSpans(const Array1<CountedString<6>, 8>& spanText);
void loadCalibrationTable(Array1<CountedString<8>, 11>& positionText, Array1<CountedString<8>, 11>& pulsesText);
void saveCalibrationTable(const Array1<CountedString<8>, 11>& positionText,
                          const Array1<CountedString<8>, 11>& pulsesText);
