// Conditions at the meters, the correction of bell volumes and the log lines.
#include "measurement/meter_conditions.h"
#include "platform/runtime_error.h"
#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Builds the string from the raw bytes, so the \r\n line ends stay visible to the comparisons
// below.
std::string fileText(const std::string& name) {
    FileBytes b = readBytes(name);
    return std::string(b.begin(), b.end());
}

// The rows fill this by position, so the order of the members matters. The atmospheric pressure is
// text, as the bench state holds it, which lets a row give one that doesn't parse. Pressures and
// temperatures are plain numbers, the temperatures in degrees Celsius.
struct Conditions {
    const char* atmospheric;
    double bellPressure, loss1, loss2, loss3;
    double bellTemperature, inlet, outlet;
};

// The accessors return references into the bench state, so assigning to them sets what the
// correction later reads.
void setConditions(BenchState& bench, const Conditions& c) {
    bench.testData.atmosphericPressureText = c.atmospheric;
    bench.bellPressure() = c.bellPressure;
    bench.pressureLoss(1) = c.loss1;
    bench.pressureLoss(2) = c.loss2;
    bench.pressureLoss(3) = c.loss3;
    bench.bellTemperature() = c.bellTemperature;
    bench.benchInletTemperature() = c.inlet;
    bench.benchOutletTemperature() = c.outlet;
}

// The expected values are what volumes of 100 become. The name ends up in the test's own name, so
// GoogleTest needs it unique and made of letters, digits or underscores.
struct CorrectionCase {
    const char* name;
    Conditions conditions;
    double expected1, expected2, expected3;
};

class CorrectionTable : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(CorrectionTable, CorrectsEachVolumeToItsMeter) {
    BenchFolder folder;
    BenchState bench;
    const CorrectionCase& c = GetParam();
    setConditions(bench, c.conditions);
    // The correction also writes its conditions to the log chosen by its last argument, true for
    // the automatic one, so that log is opened first.
    createLog(bench.automaticLog, "AUTOMATI.TXT");
    // The volumes are corrected in place. All start equal, so any difference afterwards comes from
    // the conditions at each meter.
    double v1 = 100, v2 = 100, v3 = 100;
    correctBellVolumes(bench, v1, v2, v3, true);
    EXPECT_NEAR(v1, c.expected1, 1e-9);
    EXPECT_NEAR(v2, c.expected2, 1e-9);
    EXPECT_NEAR(v3, c.expected3, 1e-9);
    closeLog(bench.automaticLog);
}

// The bell's 20 degrees in kelvin, the divisor of the temperature ratio.
const double k20 = 293.15;
// Each result is volume × bell pressure / meter pressure × meter kelvin / bell kelvin. In "Losses"
// the bell is at 1000 + 20 = 1020, meter 2 at 1020 - 1 = 1019 and meter 3 at 1019 - 2 = 1017. In
// "Temperatures" the step is (23 - 20) / 3 = 1, giving 21, 22 and 23. In "ZeroAtMeter3Only" meter
// 3 falls to 3 - 1 - 2 = 0 and only its volume becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CorrectionTable,
    ::testing::Values(
        // meter 1 at the bell pressure; 2 and 3 lower by the losses ahead; loss 3 plays no part
        CorrectionCase{"Losses", {"1000", 20, 1, 2, 9, 20, 20, 20}, 100, 100 * 1020.0 / 1019, 100 * 1020.0 / 1017},
        // the temperature steps a third of the way along the bench per meter
        CorrectionCase{"Temperatures", {"1000", 20, 0, 0, 0, 20, 20, 23}, 100 * (21 + 273.15) / k20,
                       100 * (22 + 273.15) / k20, 100 * (23 + 273.15) / k20},
        // a setting with a trailing blank is no number: the gauge values stand alone
        CorrectionCase{"AtmosphericNotANumber", {"1000 ", 20, 1, 2, 0, 20, 20, 20}, 100, 100 * 20.0 / 19, 100 * 20.0 / 17},
        // no conversion at an absolute pressure of 0: the volume is given up (0), not invented
        CorrectionCase{"ZeroAbsolutePressure", {"", 0, 0, 0, 0, 20, 20, 20}, 0, 0, 0},
        CorrectionCase{"ZeroAtMeter3Only", {"", 3, 1, 2, 0, 20, 20, 20}, 100, 100 * 3.0 / 2, 0},
        CorrectionCase{"BellAtAbsoluteZero", {"1000", 20, 1, 2, 0, -273.15, 20, 20}, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Both logs are open, so the empty manual log shows that the flag picks the destination and not
// merely which file happens to be open.
TEST(MeterConditions, BlockOfConditionsByteForByteInTheChosenLogOnly) {
    BenchFolder folder;
    BenchState bench;
    setConditions(bench, {"1013.2", 12.345, 1.5, 2.25, 3, 21.4, 20, 23});
    openManualLog(bench);
    createLog(bench.automaticLog, "AUTOMATI.TXT");
    double v1 = 100, v2 = 100, v3 = 100;
    correctBellVolumes(bench, v1, v2, v3, true);
    closeLog(bench.automaticLog);
    closeLog(bench.manualLog);
    // Bell: 1013.2 + 12.345, logged as 1025.55; the losses 1.5 and then 2.25 come off for meters 2
    // and 3. The bell temperature line has "=" where the others have ":=", and the match is exact.
    EXPECT_EQ(fileText("AUTOMATI.TXT"),
              "TEMPERATURA CONTADOR 1:= 21.00\r\n"
              "TEMPERATURA CONTADOR 2:= 22.00\r\n"
              "TEMPERATURA CONTADOR 3:= 23.00\r\n"
              "TEMPERATURA GASOMETRO= 21.40\r\n"
              "PRESION ABSOLUTA GASOMETRO:= 1025.55\r\n"
              "PRESION ABSOLUTA CONTADOR 1:= 1025.55\r\n"
              "PRESION ABSOLUTA CONTADOR 2:= 1024.05\r\n"
              "PRESION ABSOLUTA CONTADOR 3:= 1021.80\r\n");
    EXPECT_EQ(fileText("MANUAL.TXT"), "");
}

TEST(MeterConditions, EqualInletAndOutletGiveThatTemperatureAtEveryMeter) {
    BenchFolder folder;
    BenchState bench;
    setConditions(bench, {"1000", 0, 0, 0, 0, 20, 18.5, 18.5});
    openManualLog(bench);
    double v1 = 1, v2 = 1, v3 = 1;
    correctBellVolumes(bench, v1, v2, v3, false);
    closeLog(bench.manualLog);
    // Each temperature line is 32 bytes with its \r\n, so 96 bytes are the first three lines; the
    // pressures after them are left out.
    EXPECT_EQ(fileText("MANUAL.TXT").substr(0, 96),
              "TEMPERATURA CONTADOR 1:= 18.50\r\nTEMPERATURA CONTADOR 2:= 18.50\r\nTEMPERATURA CONTADOR 3:= 18.50\r\n");
}

// No log is opened here: keeping the conditions needs none. Test 1 must stay at its defaults, so
// only the given test's entry may change.
TEST(MeterConditions, KeptWithTheResultsOfATestAsTheCorrectionUsedThem) {
    BenchState bench;
    setConditions(bench, {"1000", 20, 1, 2, 5, 19, 20, 23});
    keepTestConditions(bench, 2, TestKind::manual);
    EXPECT_EQ(bench.testKind[2], TestKind::manual);
    EXPECT_EQ(bench.testKind[1], TestKind::none);
    const TestConditions& c = bench.testConditions[2];
    EXPECT_EQ(c.bellPressure, 20);
    EXPECT_EQ(c.inletTemperature, 20);
    EXPECT_EQ(c.outletTemperature, 23);
    EXPECT_EQ(c.atmosphericPressure, 1000);
    EXPECT_EQ(c.meterAbsolutePressure[1], 1020);
    EXPECT_EQ(c.meterAbsolutePressure[2], 1019);
    EXPECT_EQ(c.meterAbsolutePressure[3], 1017);  // the loss of meter 3 plays no part
    EXPECT_EQ(bench.testConditions[1], TestConditions{});
}

TEST(LogLines, FixedPointAsWideAsItNeeds) {
    BenchFolder folder;
    LogFile log;
    createLog(log, "X.TXT");
    writeLogLine(log, "A:= ", 1234.5678, 2);
    writeLogLine(log, "B:= ", -10.0, 2);
    writeLogLine(log, "C:= ", 0.1205, 3);
    writeLogLine(log, "D:= ", -0.001, 2);  // rounds to zero: keeps its sign
    // Without a count of decimals the value is a long long and is written as a whole number.
    writeLogLine(log, "E:= ", 8393608LL);
    writeLogLine(log, "F:= ", -5LL);
    closeLog(log);
    EXPECT_EQ(fileText("X.TXT"), "A:= 1234.57\r\nB:= -10.00\r\nC:= 0.121\r\nD:= -0.00\r\nE:= 8393608\r\nF:= -5\r\n");
}

TEST(LogLines, CreatingTruncatesAnOldLog) {
    BenchFolder folder;
    // The old content is far longer than the new 12-byte line, so anything not truncated would
    // show up after it.
    writeBytes("MANUAL.TXT", FileBytes(300, 'x'));
    BenchState bench;
    openManualLog(bench);
    writeLogLine(bench.manualLog, "ENSAYO:= ", 2LL);
    closeLog(bench.manualLog);
    EXPECT_FALSE(bench.manualLog.isOpen());
    EXPECT_EQ(fileText("MANUAL.TXT"), "ENSAYO:= 2\r\n");
}

TEST(LogLines, FileFailuresAreRunTimeErrors) {
    BenchFolder folder;
    LogFile log;
    try {
        createLog(log, "NOWHERE/AUTOMATI.TXT");
        // FAIL returns from the test at once, so the checks after this block run only if the
        // exception came.
        FAIL() << "created a log in a missing folder";
    } catch (const platform::RunTimeError& e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.operation, "open");
    }
    // This log has a name but was never created; writing to it must throw even so.
    LogFile closed;
    closed.name = "AUTOMATI.TXT";
    EXPECT_THROW(writeLogLine(closed, "ENSAYO:= ", 1LL), platform::RunTimeError);
    // A device that refuses every write as if the disk were full. Systems without it skip this
    // part.
    if (std::filesystem::exists("/dev/full")) {
        LogFile full;
        createLog(full, "/dev/full");
        try {
            // The error has to come from this call: a line this short could sit in the stdio
            // buffer and fail only at closing, so the write must reach the device here.
            writeLogLine(full, "ENSAYO:= ", 1LL);
            FAIL() << "a write to a full disk passed";
        } catch (const platform::RunTimeError& e) {
            EXPECT_EQ(e.code, 28);  // ENOSPC
            EXPECT_EQ(e.operation, "write");
        }
        // Closed directly with the result ignored, since bytes left from the failed write may fail
        // again.
        std::fclose(full.file);
    }
}

}  // namespace
