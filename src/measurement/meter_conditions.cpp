/*
 * Works out temperature and absolute pressure at each meter from the live values and converts bell
 * volumes to those conditions. The same two rules feed the logged lines, the conversion and the
 * conditions kept with a test, so the three agree as long as the live values stay unchanged
 * between them. The logs are plain streams: one must be created before a line is written to it,
 * and a failed open, write or close goes to failIo.
 */
#include "measurement/meter_conditions.h"

#include "platform/bench_folder.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/runtime_error.h"
#include "platform/text_number.h"
#include "state/settings_files.h"

#include <cerrno>
#include <cmath>
#include <string>

namespace {

void writeLogText(LogFile& log, const std::string& line) {
    if (!log.isOpen()) {
        errno = EBADF;  // as the run-time's "file not open"
        platform::failIo("write", log.name);
    }
    // Cleared so that a code left by an earlier call cannot be taken for the cause of this
    // failure.
    errno = 0;
    // Each line goes to the disk at once, so that a full disk is reported
    // where it happens and a log cut short still holds every line before.
    if (std::fwrite(line.data(), 1, line.size(), log.file) != line.size() || std::fflush(log.file) != 0)
        platform::failIo("write", log.name);
}

// Worked out once per correction, so that the log shows the very figures the volumes are converted
// with. Arrays are indexed by meter number, 1 to 3.
struct MeterConditions {
    Array1<double, 3> temperatureAtMeter{};
    double bellAbsolutePressure = 0;
    Array1<double, 3> absolutePressureAtMeter{};
};

}  // namespace

void createLog(LogFile& log, const char* fileName) {
    if (log.isOpen()) closeLog(log);
    // Named before the file is opened, so that a failed open can say which log it was.
    log.name = fileName;
    errno = 0;
    // A new file renamed into place: a link planted at the name is replaced,
    // never written through.
    log.file = platform::createStreamInPlace(fileName);
    if (log.file == nullptr) platform::failIo("open", log.name);
}

void closeLog(LogFile& log) {
    if (!log.isOpen()) return;
    std::FILE* f = log.file;
    // Cleared before fclose, because the stream is gone even when fclose reports an error. A
    // second closeLog then returns at once instead of closing the same stream twice.
    log.file = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) platform::failIo("close", log.name);
}

void writeLogLine(LogFile& log, std::string_view label, double value, int decimals) {
    std::string line(label);
    line += platform::formatReal(value, 0, decimals);
    line += "\r\n";
    writeLogText(log, line);
}

void writeLogLine(LogFile& log, std::string_view label, long long value) {
    std::string line(label);
    line += platform::formatInt(value);
    line += "\r\n";
    writeLogText(log, line);
}

void openManualLog(BenchState& bench) { createLog(bench.manualLog, "MANUAL.TXT"); }

double temperatureAtMeter(BenchState& bench, int m) {
    const double inlet = bench.benchInletTemperature();
    const double third = (bench.benchOutletTemperature() - inlet) / 3.0;
    // With 20 degrees at the inlet and 23 at the outlet, a third is 1, and meters 1, 2 and 3 get
    // 21, 22 and 23.
    return third * m + inlet;
}

double absolutePressureAtMeter(BenchState& bench, int m) {
    double pressure = textToReal(bench.testData.atmosphericPressureText.str()) + bench.bellPressure();
    // Meter 1 has none ahead and loses nothing. With 1000 mbar atmospheric, 20 at the bell and
    // losses of 2 and 3 at meters 1 and 2, the meters stand at 1020, 1018 and 1015; meter 3's own
    // loss is not used.
    for (int ahead = 1; ahead < m; ++ahead) pressure -= bench.pressureLoss(ahead);
    return pressure;
}

// Reads bench.meanFlowRate[t] for the flow check, so the test's mean flow rate must be stored
// before this is called.
void keepTestConditions(BenchState& bench, int t, TestKind kind) {
    TestConditions& c = bench.testConditions[t];
    c.bellPressure = bench.bellPressure();
    c.inletTemperature = bench.benchInletTemperature();
    c.outletTemperature = bench.benchOutletTemperature();
    c.atmosphericPressure = textToReal(bench.testData.atmosphericPressureText.str());
    for (int m = 1; m <= 3; ++m) c.meterAbsolutePressure[m] = absolutePressureAtMeter(bench, m);
    c.bellTableFile = calibrationTableRecord(bench.positionText, bench.pulsesText);
    c.spansFile = spansRecord(bench.spanText);
    c.measuredAtUtc = platform::recordsUtcStamp();
    const double set = textToReal(bench.testData.flowRateText[t].str());
    // With a set flow rate of 200 and a margin of 5, a mean more than 10 away on either side is
    // marked. A set rate of 0 or less gives nothing to compare with and is not marked.
    c.flowOffTestData =
        set > 0 && std::fabs(bench.meanFlowRate[t] - set) > bench.flowMarginPercent / 100.0 * set;
    bench.testKind[t] = kind;
}

TestRun runUnderCurrentConditions(BenchState& bench, TestKind kind, double meanFlow) {
    TestRun r;
    r.kind = kind;
    r.measuredAtUtc = platform::recordsUtcStamp();
    r.meanFlowRate = meanFlow;
    r.bellTemperature = bench.bellTemperature();
    r.bellPressure = bench.bellPressure();
    r.inletTemperature = bench.benchInletTemperature();
    r.outletTemperature = bench.benchOutletTemperature();
    r.atmosphericPressure = textToReal(bench.testData.atmosphericPressureText.str());
    // Only the pressure loss is filled in per meter; error, corrected volume and hasResult are
    // left to the caller.
    for (int m = 1; m <= 3; ++m) r.meters[m].pressureLoss = bench.pressureLoss(m);
    return r;
}

void correctBellVolumes(BenchState& bench, double& volume1, double& volume2, double& volume3, bool toAutomaticLog) {
    MeterConditions c;
    const double atmospheric = textToReal(bench.testData.atmosphericPressureText.str());
    for (int m = 1; m <= 3; ++m) c.temperatureAtMeter[m] = temperatureAtMeter(bench, m);
    c.bellAbsolutePressure = atmospheric + bench.bellPressure();
    for (int m = 1; m <= 3; ++m) c.absolutePressureAtMeter[m] = absolutePressureAtMeter(bench, m);

    LogFile& log = toAutomaticLog ? bench.automaticLog : bench.manualLog;
    writeLogLine(log, "TEMPERATURA CONTADOR 1:= ", c.temperatureAtMeter[1], 2);
    writeLogLine(log, "TEMPERATURA CONTADOR 2:= ", c.temperatureAtMeter[2], 2);
    writeLogLine(log, "TEMPERATURA CONTADOR 3:= ", c.temperatureAtMeter[3], 2);
    writeLogLine(log, "TEMPERATURA GASOMETRO= ", bench.bellTemperature(), 2);
    writeLogLine(log, "PRESION ABSOLUTA GASOMETRO:= ", c.bellAbsolutePressure, 2);
    writeLogLine(log, "PRESION ABSOLUTA CONTADOR 1:= ", c.absolutePressureAtMeter[1], 2);
    writeLogLine(log, "PRESION ABSOLUTA CONTADOR 2:= ", c.absolutePressureAtMeter[2], 2);
    writeLogLine(log, "PRESION ABSOLUTA CONTADOR 3:= ", c.absolutePressureAtMeter[3], 2);

    // A meter at an absolute pressure of 0, or a bell at -273.15 degrees C,
    // gives no conversion at all: that volume becomes 0, which the tests
    // treat as "no result" for the meter rather than as a measured volume.
    const double bellKelvin = bench.bellTemperature() + 273.15;
    // Entry 0 is a filler, so that the meter number indexes the volumes as it does the conditions.
    // The results overwrite the caller's variables.
    double* volume[4] = {nullptr, &volume1, &volume2, &volume3};
    for (int m = 1; m <= 3; ++m) {
        if (c.absolutePressureAtMeter[m] == 0.0 || bellKelvin == 0.0) {
            *volume[m] = 0.0;
            continue;
        }
        // Ideal gas law, with temperatures in kelvin. 100 L from a bell at 1020 mbar and 20
        // degrees, at a meter at 1000 mbar and 30 degrees, becomes 100 * 1.02 * (303.15 / 293.15),
        // about 105.48 L. An infinite or undefined result is stored as 0, like the cases above.
        double corrected = *volume[m] * (c.bellAbsolutePressure / c.absolutePressureAtMeter[m]) *
                           ((c.temperatureAtMeter[m] + 273.15) / bellKelvin);
        *volume[m] = std::isfinite(corrected) ? corrected : 0.0;
    }
}
