// The installed files agree with the simulated bench: TABLA.DAT is the table
// the electronic calibration records on the simulated bell, and SIMBENCH.INI
// holds the model's defaults. Also the settings file rules.
#include "platform/start_refusal.h"
#include "sim/bench_model.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string cellText(const std::string& record, std::size_t offset) {
    return record.substr(offset + 1, static_cast<unsigned char>(record[offset]));
}

// The latch counts a calibration run records: zero adjustment at the mark,
// then V6 down, 2 written to 0x214, a point whenever the latch has advanced
// by more than 2000 counts.
std::vector<long> recordCalibration(SimBench& bench) {
    sim::BenchModel& m = bench.model;
    auto read24 = [&m](std::uint16_t base) {
        return m.inb(static_cast<std::uint16_t>(base + 2)) * 65536L + m.inb(static_cast<std::uint16_t>(base + 1)) * 256L +
               m.inb(base);
    };
    for (int port : {0x203, 0x204, 0x205, 0x213, 0x214, 0x215}) m.outb(static_cast<std::uint16_t>(port), 10);
    m.setOutput(5, true);  // V6
    while (!(m.inb(0x20E) & 0x08)) bench.run(0.001);
    m.allOutputsOff();
    m.outb(0x213, 0);
    m.outb(0x214, 12);
    m.outb(0x215, 1);
    bench.run(2);
    m.setOutput(5, true);
    bench.run(0.2);
    m.outb(0x214, 2);
    long last = read24(0x218);
    std::vector<long> points{0};
    for (int polls = 0; points.size() < 11 && polls < 100000; ++polls) {
        bench.run(0.05);
        const long now = read24(0x218);
        if (now - last > 2000) {
            last = now;
            points.push_back(now - sim::counterZero);
        }
    }
    m.setOutput(5, false);
    m.outb(0x214, 0);
    return points;
}

TEST(SimInstalledFiles, TablaDatIsWhatTheCalibrationRecordsOnTheSimulatedBell) {
    const std::string record = readFile(std::string(GASBENCH_SOURCE_DIR) + "/data/TABLA.DAT");
    ASSERT_EQ(record.size(), 198u);
    SimBench bench;
    const std::vector<long> recorded = recordCalibration(bench);
    ASSERT_EQ(recorded.size(), 11u);
    for (int k = 1; k <= 11; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cellText(record, 9 * (k - 1)), std::to_string(50 * (k - 1)));
        EXPECT_EQ(cellText(record, 99 + 9 * (k - 1)), std::to_string(recorded[k - 1]));
        EXPECT_EQ(static_cast<double>(recorded[k - 1]), bench.model.scale().pointCounts(k));
        // Cells are zero-filled after their text.
        for (std::size_t i = 1 + static_cast<unsigned char>(record[99 + 9 * (k - 1)]); i < 9; ++i)
            EXPECT_EQ(record[99 + 9 * (k - 1) + i], '\0');
    }
    EXPECT_TRUE(bench.model.logged("latch 8889208"));  // 8388608 + 500600 at 500 L
}

TEST(SimInstalledFiles, SimbenchIniHoldsTheDefaults) {
    const sim::SimSettings d;
    const sim::SimSettings f = sim::loadSimSettings(std::string(GASBENCH_SOURCE_DIR) + "/data/SIMBENCH.INI");
    EXPECT_EQ(f.seed, d.seed);
    EXPECT_EQ(f.atmosphereMbar, d.atmosphereMbar);
    EXPECT_EQ(f.bellPressureMbar, d.bellPressureMbar);
    EXPECT_EQ(f.bellTemperature, d.bellTemperature);
    EXPECT_EQ(f.inletTemperature, d.inletTemperature);
    EXPECT_EQ(f.outletTemperature, d.outletTemperature);
    EXPECT_EQ(f.oilTemperature, d.oilTemperature);
    EXPECT_EQ(f.startLitres, d.startLitres);
    EXPECT_EQ(f.fullLitres, d.fullLitres);
    EXPECT_EQ(f.minimumLitres, d.minimumLitres);
    EXPECT_EQ(f.bottomLitres, d.bottomLitres);
    EXPECT_EQ(f.fillFlow, d.fillFlow);
    EXPECT_EQ(f.ventFlow, d.ventFlow);
    EXPECT_EQ(f.segmentSlopes, d.segmentSlopes);
    EXPECT_EQ(f.startOffsetCounts, d.startOffsetCounts);
    EXPECT_EQ(f.lineFlow, d.lineFlow);
    EXPECT_EQ(f.leakFlow, d.leakFlow);
    EXPECT_EQ(f.highLossMbar, d.highLossMbar);
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        const sim::SimMeter &a = f.meters[m], &b = d.meters[m];
        EXPECT_EQ(a.present, b.present);
        EXPECT_EQ(a.errorPercent, b.errorPercent);
        EXPECT_EQ(a.cyclicLitres, b.cyclicLitres);
        EXPECT_EQ(a.marks, b.marks);
        EXPECT_EQ(a.indexLitres, b.indexLitres);
        EXPECT_EQ(a.lossAt6000, b.lossAt6000);
        EXPECT_EQ(a.lossZeroRaw, b.lossZeroRaw);
        EXPECT_EQ(a.forceHigh, b.forceHigh);
        EXPECT_EQ(a.type + a.model + a.maker + a.serial + a.customer + a.maxPressure,
                  b.type + b.model + b.maker + b.serial + b.customer + b.maxPressure);
    }
    EXPECT_EQ(f.pressureNoise, d.pressureNoise);
    EXPECT_EQ(f.temperatureNoise, d.temperatureNoise);
    EXPECT_EQ(f.benchNotReady, d.benchNotReady);
    EXPECT_EQ(f.fanBreakerTripped, d.fanBreakerTripped);
    EXPECT_EQ(f.bellAtMinimum, d.bellAtMinimum);
    EXPECT_EQ(f.module01Fault, d.module01Fault);
    EXPECT_EQ(f.module02Fault, d.module02Fault);
    EXPECT_EQ(f.lateMs, d.lateMs);
    EXPECT_EQ(f.turnaroundMs, d.turnaroundMs);
    EXPECT_EQ(f.terminalConnected, d.terminalConnected);
    EXPECT_EQ(f.terminalPauseMs, d.terminalPauseMs);
    EXPECT_EQ(f.terminalTurnaroundMs, d.terminalTurnaroundMs);
    EXPECT_EQ(f.traceFile, d.traceFile);
}

TEST(SimSettingsFile, KeysCommentsAndAMissingFile) {
    BenchFolder folder;
    std::ofstream("SIMBENCH.INI") << "# test\n"
                                     "  meter2.error = -1.25   ; comment\n"
                                     "METER3.PRESENT = no\n"
                                     "\n"
                                     "fault.module02 = late\r\n"
                                     "line.v4 = 1500\n"
                                     "terminal2.3.final = 123.45\n"
                                     "bell.slopes = 1000 1000 1000 1000 1000 1000 1000 1000 1000 990\n";
    const sim::SimSettings s = sim::loadSimSettings("SIMBENCH.INI");
    EXPECT_EQ(s.meters[1].errorPercent, -1.25);
    EXPECT_FALSE(s.meters[2].present);
    EXPECT_EQ(s.module02Fault, sim::ModuleFault::late);
    EXPECT_EQ(s.lineFlow[1], 1500);
    EXPECT_EQ(s.meters[1].terminalFinal[2], "123.45");
    EXPECT_EQ(s.segmentSlopes[9], 990);
    const sim::SimSettings missing = sim::loadSimSettings("NOSUCH.INI");
    EXPECT_EQ(missing.meters[0].errorPercent, 0.80);
    sim::SimSettings t;
    EXPECT_EQ(sim::applySimSetting(t, "fault.fanBreaker", "on"), "");
    EXPECT_TRUE(t.fanBreakerTripped);
}

// A line the simulated bench cannot use refuses the start with one line that
// names the file, the line and what is wrong (exit code 78): a fault asked
// for and not injected would otherwise pass unseen.
TEST(SimSettingsFile, LinesTheBenchCannotUseRefuseTheStart) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"fault.module01 = silnt\n", "SIMBENCH.INI line 1: fault.module01 = silnt: takes none, silent, garbage, late or noise"},
        {"# lines\n\nline.v3 = -6000\n", "SIMBENCH.INI line 3: line.v3 = -6000: takes a number of 0 or more"},
        {"fualt.module01 = silent\n", "SIMBENCH.INI line 1: fualt.module01: no such setting"},
        {"meter4.error = 1\n", "SIMBENCH.INI line 1: meter4.error: no such setting"},
        {"meter1.eror = 1\n", "SIMBENCH.INI line 1: meter1.eror: no such setting"},
        {"terminal1.1.start = 1\n", "SIMBENCH.INI line 1: terminal1.1.start: no such setting"},
        {"seed = 1\nleak = abc\n", "SIMBENCH.INI line 2: leak = abc: takes a number of 0 or more"},
        {"bell.temperature = 20,5\n", "SIMBENCH.INI line 1: bell.temperature = 20,5: takes a number"},
        {"fault.fanBreaker = maybe\n", "SIMBENCH.INI line 1: fault.fanBreaker = maybe: takes 1 or 0 (yes or no, true or false, on or off)"},
        {"bell.slopes = 1000 1000\n", "SIMBENCH.INI line 1: bell.slopes = 1000 1000: takes ten numbers of 100 or more (counts per litre)"},
        {"without equals sign\n", "SIMBENCH.INI line 1: not a \"key = value\" line"},
        {"trace = NOFOLDER/trace.txt\n", "SIMBENCH.INI line 1: trace = NOFOLDER/trace.txt: cannot be made: no folder NOFOLDER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        BenchFolder folder;
        std::ofstream("SIMBENCH.INI") << c.file;
        try {
            sim::loadSimSettings("SIMBENCH.INI");
            ADD_FAILURE() << "taken";
        } catch (const platform::StartRefused& refused) {
            EXPECT_EQ(refused.exitCode, 78);
            EXPECT_EQ(refused.message, c.message);
        }
    }
}

// The file named with --sim-settings must be there; the installed one, when
// there, must be readable (exit code 66).
TEST(SimSettingsFile, NamedFileMissingOrAFileThatCannotBeReadRefusesTheStart) {
    BenchFolder folder;
    struct Case {
        const char* path;
        bool named;
        const char* message;
    } cases[] = {
        {"NOSUCH.INI", true, "--sim-settings NOSUCH.INI: No such file or directory"},
        {"FOLDER.INI", false, "FOLDER.INI: Is a directory"},
    };
    std::filesystem::create_directory("FOLDER.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            sim::loadSimSettings(c.path, c.named);
            ADD_FAILURE() << "taken";
        } catch (const platform::StartRefused& refused) {
            EXPECT_EQ(refused.exitCode, 66);
            EXPECT_EQ(refused.message, c.message);
        }
    }
}

// Values that do not fit their key are refused, say what the key takes and
// leave the default: a negative flow, time or noise, a seed or counter offset
// that is no whole number in range, a number too large for a real, no
// atmosphere.
TEST(SimSettingsFile, ValuesOutOfTheirRangeAreRefused) {
    struct Case {
        const char* key;
        const char* value;
        const char* reason;
        double (*field)(const sim::SimSettings&);
    };
    const char* seedRange = "takes a whole number from 0 to 4294967295";
    const char* offsetRange = "takes a whole number from -8388607 to 8388607";
    const char* notNegative = "takes a number of 0 or more";
    const Case cases[] = {
        {"seed", "-1", seedRange, [](const sim::SimSettings& s) { return double(s.seed); }},
        {"seed", "1.5", seedRange, [](const sim::SimSettings& s) { return double(s.seed); }},
        {"seed", "99999999999", seedRange, [](const sim::SimSettings& s) { return double(s.seed); }},
        {"board.startOffset", "1e12", offsetRange, [](const sim::SimSettings& s) { return double(s.startOffsetCounts); }},
        {"board.startOffset", "9000000", offsetRange, [](const sim::SimSettings& s) { return double(s.startOffsetCounts); }},
        {"line.v3", "-6000", notNegative, [](const sim::SimSettings& s) { return s.lineFlow[0]; }},
        {"leak", "-1", notNegative, [](const sim::SimSettings& s) { return s.leakFlow; }},
        {"bell.fillFlow", "1e999", notNegative, [](const sim::SimSettings& s) { return s.fillFlow; }},
        {"turnaroundMs", "-3", notNegative, [](const sim::SimSettings& s) { return s.turnaroundMs; }},
        {"terminal.pauseMs", "-1", notNegative, [](const sim::SimSettings& s) { return s.terminalPauseMs; }},
        {"noise.pressure", "-0.1", notNegative, [](const sim::SimSettings& s) { return s.pressureNoise; }},
        {"atmosphere.mbar", "0", "takes a number above 0", [](const sim::SimSettings& s) { return s.atmosphereMbar; }},
        {"meter1.loss", "-1", notNegative, [](const sim::SimSettings& s) { return s.meters[0].lossAt6000; }},
        {"meter1.marks", "0", "takes a number above 0", [](const sim::SimSettings& s) { return s.meters[0].marks; }},
        {"bell.slopes", "1000 1000 1000 1000 1000 1000 1000 1000 1000 1000 1000",
         "takes ten numbers of 100 or more (counts per litre)", [](const sim::SimSettings& s) { return s.segmentSlopes[0]; }},
    };
    const sim::SimSettings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        sim::SimSettings s;
        EXPECT_EQ(sim::applySimSetting(s, c.key, c.value), c.reason);
        EXPECT_EQ(c.field(s), c.field(defaults));
    }
    sim::SimSettings s;
    EXPECT_EQ(sim::applySimSetting(s, "seed", "42"), "");
    EXPECT_EQ(s.seed, 42u);
    EXPECT_EQ(sim::applySimSetting(s, "board.startOffset", "-5000"), "");
    EXPECT_EQ(s.startOffsetCounts, -5000);
    EXPECT_EQ(sim::applySimSetting(s, "line.v5", "0"), "");
    EXPECT_EQ(s.lineFlow[2], 0);
}

// A bottom given above the full position does not break the model.
TEST(SimSettingsFile, BottomAboveTheFullPositionKeepsTheBellInTheRangeGiven) {
    sim::SimSettings s;
    s.bottomLitres = -10;
    SimBench bench(s);
    bench.model.setBellLevel(100);
    EXPECT_DOUBLE_EQ(bench.model.bellLitres(), -4);
}

}  // namespace
