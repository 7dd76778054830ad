#include "autotest/run_results.h"

#include "autotest/pulse_counting.h"
#include "manualtest/meter_conditions.h"
#include "platform/console.h"

#include <string>

using namespace platform;

void takeRunMeans(BenchState& bench, AutomaticTestRun& run) {
    writeSampleMeans(bench, run.sampleSets, run.i - 1);
    if (run.j > 1) {
        double sum = 0;
        for (int n = 1; n <= run.j - 1; ++n) sum += run.flowSamples[n];
        run.meanFlow = sum / (run.j - 1);
    } else {
        run.meanFlow = run.currentFlowRate;
    }
}

void workOutMeterErrors(AutomaticTestRun& run) {
    for (int m = 1; m <= 3; ++m) {
        const double volume = run.meterBellVolume[m];
        run.meterHasResult[m] = meterFinished(run.meter[m]) && volume > 0;
        run.meterErrorOfRun[m] =
            run.meterHasResult[m] ? (registeredVolume(run, m) - volume) / volume * 100 : noResultError;
    }
}

void storeRunResults(BenchState& bench, const AutomaticTestRun& run) {
    const int t = run.testNumber;
    for (int m = 1; m <= 3; ++m) {
        bench.meterError[t][m] = run.meterHasResult[m] ? run.meterErrorOfRun[m] : noResultError;
        bench.correctedBellVolume[t][m] = run.meterHasResult[m] ? run.meterBellVolume[m] : 0.0;
    }
    bench.meanFlowRate[t] = run.meanFlow;
    bench.bellTemperatureMean[t] = bench.bellTemperature();
    for (int m = 1; m <= 3; ++m) {
        bench.meterTemperature[t][m] = temperatureAtMeter(bench, m);
        bench.meterPressureLoss[t][m] = bench.pressureLoss(m);
    }
    keepTestConditions(bench, t, TestKind::automatic);
}

void clearResultRow(int t) {
    const int row = t + 11;
    fullScreenWindow();
    textColor(white);
    textBackground(blue);
    writeAt(2, row, "  ");
    textBackground(magenta);
    writeAt(5, row, std::string(21, ' '));
    textBackground(blue);
    writeAt(27, row, std::string(52, ' '));
}

void writeResultRow(const BenchState& bench, int t, const Array1<bool, 3>& meterHasResult) {
    const int row = t + 11;
    clearResultRow(t);
    writeAt(2, row, formatInt(t));
    textBackground(magenta);
    for (int m = 1; m <= 3; ++m)
        writeAt(5 + 7 * (m - 1), row, meterHasResult[m] ? formatReal(bench.meterError[t][m], 6, 2) : "  --- ");
    textBackground(blue);
    writeAt(29, row, formatReal(bench.meanFlowRate[t], 0, 1));
    for (int m = 1; m <= 3; ++m) writeAt(39 + 6 * (m - 1), row, formatReal(bench.meterTemperature[t][m], 5, 1));
    for (int m = 1; m <= 3; ++m) {
        const int column = 61 + 6 * (m - 1);
        if (t != 3) {
            writeAt(column, row, formatReal(bench.meterPressureLoss[t][m], 4, 1));
        } else if (bench.pressureLossHigh[m]) {
            textColor(red);
            writeAt(column, row, " HIGH ");
            textColor(white);
        } else {
            writeAt(column, row, "  OK  ");
        }
    }
}

void writeNoResultsRow(int t, const std::string& why) {
    const int row = t + 11;
    clearResultRow(t);
    writeAt(2, row, formatInt(t));
    textBackground(magenta);
    writeAt(5, row, why.substr(0, 21));
}
