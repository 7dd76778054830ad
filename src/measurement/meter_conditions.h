// Conditions at the meters (temperature and absolute pressure along the
// bench), the correction of bell volumes to them, and the test log lines.
#pragma once
#include "state/bench_state.h"

#include <string_view>

void openManualLog(BenchState& bench);
// Temperature at meter m (1..3): a third of the way along the bench from the
// inlet per meter, so that meter 3 is at the outlet temperature. The one rule
// behind the logged conditions and the stored meter temperatures.
double temperatureAtMeter(BenchState& bench, int m);
// Absolute pressure at meter m (1..3), mbar: the atmospheric pressure setting
// plus the bell pressure, less the losses of the meters ahead of it.
double absolutePressureAtMeter(BenchState& bench, int m);
// Keeps, with the results of test t, how they were taken and the conditions
// they were corrected to (the run means now in the live values). Both test
// runs call it when they store a test's results.
void keepTestConditions(BenchState& bench, int t, TestKind kind);
// A run's record begun with what both runs observe alike: its kind, the
// time, its mean flow rate, the run means now in the live values (the
// conditions its volumes were corrected to) and each meter's pressure loss.
TestRun runUnderCurrentConditions(BenchState& bench, TestKind kind, double meanFlow);
void correctBellVolumes(BenchState& bench, double& volume1, double& volume2, double& volume3, bool toAutomaticLog);
// One log line: label, value in fixed point as wide as it needs, CR LF.
void writeLogLine(LogFile& log, std::string_view label, double value, int decimals);
void writeLogLine(LogFile& log, std::string_view label, long long value);
void createLog(LogFile& log, const char* fileName);
void closeLog(LogFile& log);
// correctBellVolumes: a volume that cannot be converted (absolute pressure 0
// at its meter, or the bell at -273.15 degrees C) comes back as 0, which the
// tests take as "no result" for that meter.
