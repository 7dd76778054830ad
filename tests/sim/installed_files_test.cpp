// The installed files agree with the simulated bench: TABLA.DAT is the table
// the electronic calibration records on the simulated bell, and SIMBENCH.INI
// holds the model's defaults. Also the settings file rules.
#include "platform/start_refusal.h"
#include "sim/bench_model.h"
#include "sim/meter_physics.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Binary mode keeps carriage returns and zero bytes as they are stored, which the size and offset
// checks rely on. A file that cannot be opened gives an empty string, so the caller's size check
// reports it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A cell is length-prefixed: the byte at offset gives the number of characters and the text
// follows it. A byte of 3 followed by "150" gives "150". The cast to unsigned char keeps a length
// byte above 127 from turning negative. The offset must lie inside the record, so the caller
// checks the record's size first.
std::string cellText(const std::string& record, std::size_t offset) {
    return record.substr(offset + 1, static_cast<unsigned char>(record[offset]));
}

// The latch counts a calibration run records: zero adjustment at the mark,
// then V6 down, 2 written to 0x214, a point whenever the latch has advanced
// by more than 2000 counts.
std::vector<long> recordCalibration(SimBench& bench) {
    sim::BenchModel& m = bench.model;
    // Joins three byte-wide ports into one count, low byte at base and high byte at base + 2.
    // Bytes 1, 2, 3 from the low end give 3 * 65536 + 2 * 256 + 1 = 197121. The long constants
    // make the sum long, like the points it is compared with.
    auto read24 = [&m](std::uint16_t base) {
        return m.inb(static_cast<std::uint16_t>(base + 2)) * 65536L + m.inb(static_cast<std::uint16_t>(base + 1)) * 256L +
               m.inb(base);
    };
    for (int port : {0x203, 0x204, 0x205, 0x213, 0x214, 0x215}) m.outb(static_cast<std::uint16_t>(port), 10);
    // Runs with V6 on until bit 0x08 of port 0x20E reads set. Polling once a millisecond switches
    // the outputs off within about one step of the mark, which fixes where the bell stands when
    // the recording starts.
    m.setOutput(Valve::V6, true);  // V6
    while (!(m.inb(0x20E) & 0x08)) bench.run(0.001);
    m.allOutputsOff();
    m.outb(0x213, 0);
    m.outb(0x214, 12);
    m.outb(0x215, 1);
    // The model moves on when bench.run is called, so these two seconds pass with the outputs off
    // and the three port writes already made, before V6 opens again.
    bench.run(2);
    m.setOutput(Valve::V6, true);
    bench.run(0.2);
    m.outb(0x214, 2);
    // The baseline is read after V6 has been open for 0.2 s and 2 has been written to 0x214. The
    // first advance is therefore measured from the latch as it stands here, not from counterZero.
    long last = read24(0x218);
    // The point for 0 litres is zero by definition and is not measured. The loop adds the other
    // ten, which makes the eleven points the table holds.
    std::vector<long> points{0};
    // The poll limit ends the loop if the latch stops advancing: 100000 polls of 0.05 s are 5000 s
    // of bench time. The list then comes back with fewer than eleven points, and the caller's size
    // check fails instead of the test running on without end.
    for (int polls = 0; points.size() < 11 && polls < 100000; ++polls) {
        bench.run(0.05);
        const long now = read24(0x218);
        // Table points lie 50 L apart, and 500600 counts at 500 L make about 1001 counts per
        // litre, so neighbouring points differ by roughly 50000 counts. A threshold of 2000 is far
        // below one such step, yet small movements of the latch do not make a point. The
        // difference is taken from the last accepted latch, so last must change together with the
        // list.
        if (now - last > 2000) {
            last = now;
            // Points are kept relative to counterZero, the form in which the table stores them. By
            // the figures the calling test checks, a latch of 8889208 becomes 500600.
            points.push_back(now - counterZero);
        }
    }
    m.setOutput(Valve::V6, false);
    m.outb(0x214, 0);
    return points;
}

// The record is 22 cells of 9 bytes, 198 in all: eleven litre marks from offset 0, then eleven
// counts from offset 99. Row k = 11 has its litres, "500", at offset 90 and its counts at 189, and
// that last cell ends with the record's last byte, 197.
TEST(SimInstalledFiles, TablaDatIsWhatTheCalibrationRecordsOnTheSimulatedBell) {
    const std::string record = readFile(std::string(GASBENCH_SOURCE_DIR) + "/data/TABLA.DAT");
    // This has to stop the test, not just report, because the loop below indexes up to the last of
    // the 198 bytes without looking at the size again.
    ASSERT_EQ(record.size(), 198u);
    SimBench bench;
    const std::vector<long> recorded = recordCalibration(bench);
    // Stops the test for the same reason: recorded[k - 1] is read up to index 10.
    ASSERT_EQ(recorded.size(), 11u);
    for (int k = 1; k <= 11; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cellText(record, 9 * (k - 1)), std::to_string(50 * (k - 1)));
        EXPECT_EQ(cellText(record, 99 + 9 * (k - 1)), std::to_string(recorded[k - 1]));
        // The recorded points are also held against the model's own scale, so table, recording and
        // model must agree in all three ways. pointCounts counts its points from 1, the vector
        // from 0. Counts of this size convert to double exactly, so an exact comparison is right.
        EXPECT_EQ(static_cast<double>(recorded[k - 1]), bench.model.scale().pointCounts(k));
        // Cells are zero-filled after their text.
        for (std::size_t i = 1 + static_cast<unsigned char>(record[99 + 9 * (k - 1)]); i < 9; ++i)
            EXPECT_EQ(record[99 + 9 * (k - 1) + i], '\0');
    }
    EXPECT_TRUE(bench.model.logged("latch 8889208"));  // 8388608 + 500600 at 500 L
}

// Fields are compared one by one, so a field added to SimSettings needs its own line here to be
// covered. The comparison is exact: a number in SIMBENCH.INI must convert to the very double the
// model has as its default, and a rounded value would fail.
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
        // a is the meter as read from SIMBENCH.INI, b the same meter with the model's defaults.
        // The trace above names the meter by its index from 0, so trace 1 is the meter the keys
        // call meter2.
        const sim::SimMeter &a = f.meters[m], &b = d.meters[m];
        EXPECT_EQ(a.present, b.present);
        EXPECT_EQ(a.errorPercent, b.errorPercent);
        EXPECT_EQ(a.cyclicLitres, b.cyclicLitres);
        EXPECT_EQ(a.marks, b.marks);
        EXPECT_EQ(a.indexLitres, b.indexLitres);
        EXPECT_EQ(a.lossAt6000, b.lossAt6000);
        EXPECT_EQ(a.lossZeroRaw, b.lossZeroRaw);
        EXPECT_EQ(a.forceHigh, b.forceHigh);
        // The six descriptive texts are joined so that one check covers them. On a mismatch both
        // joined texts are printed, and the differing part has to be found by eye.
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
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before loadSimSettings opens the same name. A named stream would still be open at
    // that point and might hold unwritten text.
    std::ofstream("SIMBENCH.INI") << "# test\n"
                                     "  meter2.error = -1.25   ; comment\n"
                                     "METER3.PRESENT = no\n"
                                     "\n"
                                     "fault.module02 = late\r\n"
                                     "line.v4 = 1500\n"
                                     "terminal2.3.final = 123.45\n"
                                     "bell.slopes = 1000 1000 1000 1000 1000 1000 1000 1000 1000 990\n";
    // The lines above vary what the reader must put up with: leading blanks, a comment after a
    // value, a key in capitals, an empty line and a carriage return before the line end.
    const sim::SimSettings s = sim::loadSimSettings("SIMBENCH.INI");
    // Keys number meters from 1 and the arrays count from 0, so meter2 lands in meters[1]. In the
    // same way line.v4 is lineFlow[1], since V3 is the first line, and terminal2.3.final is
    // terminalFinal[2] of meters[1].
    EXPECT_EQ(s.meters[1].errorPercent, -1.25);
    EXPECT_FALSE(s.meters[2].present);
    EXPECT_EQ(s.module02Fault, sim::ModuleFault::late);
    EXPECT_EQ(s.lineFlow[1], 1500);
    // The terminal's final reading is kept as text, so it is compared with a string and not as a
    // number.
    EXPECT_EQ(s.meters[1].terminalFinal[2], "123.45");
    EXPECT_EQ(s.segmentSlopes[9], 990);
    // Without being named on the command line, a file that is not there is no error: the defaults
    // apply, here the 0.80 percent of meter 1. The test of named files below covers the opposite
    // rule.
    const sim::SimSettings missing = sim::loadSimSettings("NOSUCH.INI");
    EXPECT_EQ(missing.meters[0].errorPercent, 0.80);
    sim::SimSettings t;
    // applySimSetting reports through its result: an empty text means the value was taken,
    // anything else is the reason for refusing it.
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
        {"# lines\n\nline.v3 = -6000\n", "SIMBENCH.INI line 3: line.v3 = -6000: takes a number from 0 to 25000 (l/h)"},
        {"fualt.module01 = silent\n", "SIMBENCH.INI line 1: fualt.module01: no such setting"},
        {"meter4.error = 1\n", "SIMBENCH.INI line 1: meter4.error: no such setting"},
        {"meter1.eror = 1\n", "SIMBENCH.INI line 1: meter1.eror: no such setting"},
        {"meter2.noise = 6\n", "SIMBENCH.INI line 1: meter2.noise = 6: takes a number from 0 to 5 (percent, standard deviation per run)"},
        {"terminal1.1.start = 1\n", "SIMBENCH.INI line 1: terminal1.1.start: no such setting"},
        {"seed = 1\nleak = abc\n", "SIMBENCH.INI line 2: leak = abc: takes a number from 0 to 1000 (l/h)"},
        {"bell.temperature = 20,5\n", "SIMBENCH.INI line 1: bell.temperature = 20,5: takes a number from -20 to 60 (degrees C)"},
        {"fault.fanBreaker = maybe\n", "SIMBENCH.INI line 1: fault.fanBreaker = maybe: takes 1 or 0 (yes or no, true or false, on or off)"},
        {"bell.slopes = 1000 1000\n", "SIMBENCH.INI line 1: bell.slopes = 1000 1000: takes ten numbers from 100 to 10000 (counts per litre)"},
        {"without equals sign\n", "SIMBENCH.INI line 1: not a \"key = value\" line"},
        {"trace = NOFOLDER/trace.txt\n", "SIMBENCH.INI line 1: trace = NOFOLDER/trace.txt: cannot be made: no folder NOFOLDER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The folder is made anew for each case, and the settings file is then written and read
        // under the same relative name.
        BenchFolder folder;
        std::ofstream("SIMBENCH.INI") << c.file;
        try {
            sim::loadSimSettings("SIMBENCH.INI");
            // Reached when the load returns normally. Without it, a bad line that was accepted
            // would let the case pass with nothing checked.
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
    // A directory under the file's name is something that exists but cannot be read as a file.
    // Taking away read permission would not do the same for a test run as root, who can read the
    // file regardless.
    std::filesystem::create_directory("FOLDER.INI");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // The flag says whether the path was given with --sim-settings. It makes a missing
            // file an error and puts the option's name in front of the message; the directory is
            // refused even without it.
            sim::loadSimSettings(c.path, c.named);
            ADD_FAILURE() << "taken";
        } catch (const platform::StartRefused& refused) {
            EXPECT_EQ(refused.exitCode, 66);
            EXPECT_EQ(refused.message, c.message);
        }
    }
}

// Every number key at the ends of its range: the end itself is taken, a
// step beyond it is refused with what the key takes and leaves the default.
// Beyond the ranges there is no bench of this kind (an error of millions of
// percent, a pressure loss of an atmosphere), and the model, stepping from
// meter pulse to meter pulse, would crawl through it.
TEST(SimSettingsFile, NumbersAtTheEndsOfTheirRanges) {
    // One row is one key with one value. A refused row gives the reason and leaves taken at its
    // default, which is not looked at then; an accepted row has an empty reason and gives the
    // number the field must hold.
    struct Case {
        const char* key;
        const char* value;
        const char* reason;  // "" = taken
        // A plain function pointer, to which the lambdas below convert because they capture
        // nothing. A lambda with a capture would not compile here.
        double (*field)(const sim::SimSettings&);
        double taken = 0;    // the value it then holds
    };
    using S = const sim::SimSettings&;
    // The seed and the start offset are cast so that they fit the common double signature. Their
    // ranges, up to 4294967295 and 8388607, are held exactly by a double, so nothing is lost in
    // the comparison.
    const auto seed = [](S s) { return double(s.seed); };
    const auto offset = [](S s) { return double(s.startOffsetCounts); };
    const auto v3 = [](S s) { return s.lineFlow[0]; };
    const auto leak = [](S s) { return s.leakFlow; };
    const auto fill = [](S s) { return s.fillFlow; };
    const auto atmosphere = [](S s) { return s.atmosphereMbar; };
    const auto bellPressure = [](S s) { return s.bellPressureMbar; };
    const auto bellTemperature = [](S s) { return s.bellTemperature; };
    const auto oil = [](S s) { return s.oilTemperature; };
    const auto bottom = [](S s) { return s.bottomLitres; };
    const auto start = [](S s) { return s.startLitres; };
    const auto error = [](S s) { return s.meters[0].errorPercent; };
    const auto cyclic = [](S s) { return s.meters[1].cyclicLitres; };
    const auto marks = [](S s) { return s.meters[0].marks; };
    const auto index = [](S s) { return s.meters[2].indexLitres; };
    const auto loss = [](S s) { return s.meters[0].lossAt6000; };
    const auto lossZero = [](S s) { return s.meters[0].lossZeroRaw; };
    const auto noise = [](S s) { return s.pressureNoise; };
    const auto late = [](S s) { return s.lateMs; };
    const auto pause = [](S s) { return s.terminalPauseMs; };
    // Reads the first of the ten slopes. In the accepted bell.slopes row the 10000 is checked
    // through this field, while the 100 in second place is covered by the value being taken at
    // all.
    const auto slope = [](S s) { return s.segmentSlopes[0]; };
    const char* seedRange = "takes a whole number from 0 to 4294967295";
    const char* offsetRange = "takes a whole number from -8388607 to 8388607";
    const char* lineRange = "takes a number from 0 to 25000 (l/h)";
    const char* temperatures = "takes a number from -20 to 60 (degrees C)";
    const char* levels = "takes a number from -50 to 600 (litres)";
    const char* errors = "takes a number from -50 to 50 (percent)";
    const char* cyclics = "takes a number from 0.01 to 1000 (litres)";
    // The lower end is open here, unlike in the other ranges: 0 is refused and 0.001 is taken.
    const char* markss = "takes a number above 0 and up to 1000 (pulses per cyclic volume)";
    const char* times = "takes a number from 0 to 60000 (ms)";
    const char* slopes = "takes ten numbers from 100 to 10000 (counts per litre)";
    // Besides the range ends, some rows try the conversion itself: 1e999 is too large for a
    // double, 99999999999 needs more than 32 bits, 1.5 is not whole, and one bell.slopes row has
    // eleven numbers instead of ten.
    const Case cases[] = {
        {"seed", "-1", seedRange, seed},
        {"seed", "1.5", seedRange, seed},
        {"seed", "99999999999", seedRange, seed},
        {"seed", "42", "", seed, 42},
        {"board.startOffset", "1e12", offsetRange, offset},
        {"board.startOffset", "9000000", offsetRange, offset},
        {"board.startOffset", "-5000", "", offset, -5000},
        {"line.v3", "-6000", lineRange, v3},
        {"line.v3", "25000.1", lineRange, v3},
        {"line.v3", "25000", "", v3, 25000},
        {"line.v5", "0", "", [](S s) { return s.lineFlow[2]; }, 0},
        {"leak", "-1", "takes a number from 0 to 1000 (l/h)", leak},
        {"leak", "1001", "takes a number from 0 to 1000 (l/h)", leak},
        {"leak", "1000", "", leak, 1000},
        {"bell.fillFlow", "1e999", "takes a number from 0 to 100000 (l/h)", fill},
        {"bell.fillFlow", "100000", "", fill, 100000},
        {"atmosphere.mbar", "0", "takes a number from 500 to 1100 (mbar)", atmosphere},
        {"atmosphere.mbar", "1100.5", "takes a number from 500 to 1100 (mbar)", atmosphere},
        {"atmosphere.mbar", "500", "", atmosphere, 500},
        {"bell.pressure", "-0.1", "takes a number from 0 to 50 (mbar)", bellPressure},
        {"bell.pressure", "50", "", bellPressure, 50},
        {"bell.temperature", "-273.15", temperatures, bellTemperature},
        {"bell.temperature", "-20", "", bellTemperature, -20},
        {"oil.temperature", "60.01", temperatures, oil},
        {"oil.temperature", "60", "", oil, 60},
        {"bell.bottomLitres", "601", levels, bottom},
        {"bell.bottomLitres", "600", "", bottom, 600},
        {"bell.startLitres", "-51", levels, start},
        {"bell.startLitres", "-50", "", start, -50},
        {"meter1.error", "6e9", errors, error},
        {"meter1.error", "-50.5", errors, error},
        {"meter1.error", "50", "", error, 50},
        {"meter1.error", "-50", "", error, -50},
        {"meter2.cyclic", "1e-9", cyclics, cyclic},
        {"meter2.cyclic", "0.009", cyclics, cyclic},
        {"meter2.cyclic", "1000.5", cyclics, cyclic},
        {"meter2.cyclic", "0.01", "", cyclic, 0.01},
        {"meter2.cyclic", "1000", "", cyclic, 1000},
        {"meter1.marks", "0", markss, marks},
        {"meter1.marks", "1001", markss, marks},
        {"meter1.marks", "0.001", "", marks, 0.001},
        {"meter3.index", "-0.01", "takes a number from 0 to 99999999 (litres)", index},
        {"meter3.index", "1e17", "takes a number from 0 to 99999999 (litres)", index},
        {"meter3.index", "99999999", "", index, 99999999},
        {"meter1.loss", "-1", "takes a number from 0 to 10 (mbar at 6000 l/h)", loss},
        {"meter1.loss", "10.5", "takes a number from 0 to 10 (mbar at 6000 l/h)", loss},
        {"meter1.loss", "10", "", loss, 10},
        {"meter1.lossZero", "11", "takes a number from -10 to 10 (raw reading, volts)", lossZero},
        {"meter1.lossZero", "-10", "", lossZero, -10},
        {"noise.pressure", "-0.1", "takes a number from 0 to 10 (mbar)", noise},
        {"noise.pressure", "10", "", noise, 10},
        {"fault.lateMs", "1e300", times, late},
        {"fault.lateMs", "60000", "", late, 60000},
        {"terminal.pauseMs", "-1", times, pause},
        {"turnaroundMs", "-3", times, [](S s) { return s.turnaroundMs; }},
        {"bell.slopes", "1000 1000 1000 1000 1000 1000 1000 1000 1000 1000 1000", slopes, slope},
        {"bell.slopes", "10001 1000 1000 1000 1000 1000 1000 1000 1000 1000", slopes, slope},
        {"bell.slopes", "10000 100 1000 1000 1000 1000 1000 1000 1000 1000", "", slope, 10000},
    };
    const sim::SimSettings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // Fresh settings for each row, so that a value taken by one row cannot affect the next or
        // hide a default that was overwritten.
        sim::SimSettings s;
        EXPECT_EQ(sim::applySimSetting(s, c.key, c.value), c.reason);
        // A non-empty reason means refused, and the field must then still hold its default:
        // line.v3 = -6000 leaves lineFlow[0] as it was. With an empty reason it must hold the
        // row's number, so seed = 42 expects 42.
        EXPECT_EQ(c.field(s), *c.reason ? c.field(defaults) : c.taken);
    }
}

// A line that would make the bench, at its highest flow through the meters
// (every line open behind V2), pulse a meter more than 1000 times a second,
// or let the losses ahead of a meter take half the bell's pressure, is
// refused by the line that tipped it over, whichever key it sets. The bench here passes 1 L/s
// with no loss and no gas-law change, so a meter pulses marks / cyclic
// times a second.
TEST(SimSettingsFile, BenchesTooFastToModelOrWithoutPressureAreRefusedByTheirLine) {
    const std::string plain =
        "bell.temperature = 20\nbench.inlet = 20\nbench.outlet = 20\n"
        "meter1.loss = 0\nmeter2.loss = 0\nmeter3.loss = 0\nmeter1.error = 0\n"
        "line.v3 = 3600\nline.v4 = 0\nline.v5 = 0\n";  // lines 1 to 10
    const std::string highFlow =
        "atmosphere.mbar = 500\nbell.pressure = 0\nmeter2.loss = 0\nmeter3.loss = 0\n"
        "line.v3 = 25000\nline.v4 = 25000\nline.v5 = 25000\n";  // lines 1 to 7
    const std::string fast = " at the highest flow (3600 l/h, every line open), more than 1000";
    // Pulses per second are marks / cyclic, times 1 + error / 100, times the flow in L/s. For
    // meter 1, 10 / 0.01 gives exactly 1000 and is taken, while 10.01 gives 1001. Meter 2 gives 20
    // / 0.019 * 0.995 = 1047, meter 3 gives 7 / 0.01 * 1.5 = 1050. At 3700 l/h, 50 / 0.05 * 3700 /
    // 3600 gives 1028, unless the meter is set as not present.
    struct Case {
        std::string file;
        std::string message;  // "" = taken
    } cases[] = {
        {plain + "meter1.cyclic = 0.01\nmeter1.marks = 10\n", ""},
        {plain + "meter1.cyclic = 0.01\nmeter1.marks = 10.01\n",
         "line 12: meter1.marks = 10.01: makes meter 1 pulse 1001 times a second" + fast},
        {plain + "meter2.marks = 20\nmeter2.cyclic = 0.019\n",  // its error -0.50 %
         "line 12: meter2.cyclic = 0.019: makes meter 2 pulse 1047 times a second" + fast},
        {plain + "meter3.marks = 7\nmeter3.error = 50\nmeter3.cyclic = 0.01\n",
         "line 13: meter3.cyclic = 0.01: makes meter 3 pulse 1050 times a second" + fast},
        {plain + "meter1.cyclic = 0.05\nmeter1.marks = 50\nline.v3 = 3700\n",
         "line 13: line.v3 = 3700: makes meter 1 pulse 1028 times a second at the highest flow (3700 l/h, every "
         "line open), more than 1000"},
        {plain + "meter1.cyclic = 0.05\nmeter1.marks = 50\nmeter1.present = 0\nline.v3 = 3700\n", ""},
        // the bench is judged on the whole file: a later line may bring it back
        {plain + "meter1.cyclic = 0.01\nmeter1.marks = 20\nline.v3 = 1800\n", ""},
        {plain + "meter1.marks = 20\nmeter1.cyclic = 0.01\nline.v3 = 1900\nmeter2.error = 1\n",
         "line 12: meter1.cyclic = 0.01: makes meter 1 pulse 1056 times a second at the highest flow (1900 l/h, "
         "every line open), more than 1000"},
        {highFlow + "meter1.loss = 2.2\n", ""},
        {highFlow + "meter1.loss = 2.25\n",
         "line 8: meter1.loss = 2.25: leaves meter 2 at 245 mbar at the highest flow (75000 l/h, every line "
         "open), less than half the bell's 500 mbar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        BenchFolder folder;
        std::ofstream("SIMBENCH.INI") << c.file;
        try {
            sim::loadSimSettings("SIMBENCH.INI");
            // A normal return is right only for rows with an empty message. For the others this
            // fails and prints the refusal that was expected.
            EXPECT_EQ(c.message, "") << "taken";
        } catch (const platform::StartRefused& refused) {
            EXPECT_EQ(refused.exitCode, 78);
            // The prefix is added here and not in the rows. If a row meant to be taken is refused,
            // the expected text is the bare prefix, which differs from the message, so that case
            // fails as well.
            EXPECT_EQ(refused.message, "SIMBENCH.INI " + c.message);
        }
    }
}

// The fastest bench the reader takes pulses no faster than it was held to
// when the model steps it with every line open.
TEST(SimSettingsFile, TheFastestBenchTakenPulsesAsItWasHeldTo) {
    // These settings come close to the limit. 75000 l/h is 20.83 L/s, and 15.9 / 0.5 * 1.5 * 20.83
    // gives about 994 pulses a second before the correction for temperature and pressure. With 16
    // marks the same sum gives 1000, and the refusal below says 1004, so the correction adds about
    // 0.4 percent.
    sim::SimSettings s;
    for (const auto& [key, value] : {std::pair{"line.v3", "25000"}, {"line.v4", "25000"}, {"line.v5", "25000"},
                                     {"meter1.error", "50"}, {"meter1.cyclic", "0.5"}, {"meter1.marks", "15.9"}})
        ASSERT_EQ(sim::applySimSetting(s, key, value), "") << key;
    // The refused 16 must leave the 15.9 in place. Otherwise the rate worked out next would be
    // about 1004 and fail its upper limit.
    EXPECT_EQ(sim::applySimSetting(s, "meter1.marks", "16"),
              "makes meter 1 pulse 1004 times a second at the highest flow (75000 l/h, every line open), more than 1000");
    const double held = sim::pulseRate(s, 1, sim::highestMeterFlow(s));
    // The lower limit keeps the test meaningful: if the settings drifted well below 1000 pulses a
    // second, the model would no longer be tried at the edge of what is accepted.
    EXPECT_GT(held, 990);
    EXPECT_LE(held, 1000);
    sim::BenchModel model(s);
    for (Valve v : {Valve::V2, Valve::V3, Valve::V4, Valve::V5}) model.setOutput(v, true);  // V2 and the three lines
    // One second in microseconds, so the number of pulses counted is directly the rate per second.
    model.advanceTo(1000000);
    // The model counts whole pulses while held is a calculated rate, so a difference of up to two
    // pulses is allowed.
    EXPECT_NEAR(static_cast<double>(model.meterPulses(1)), held, 2);
}

// A bottom given above the full position does not break the model.
TEST(SimSettingsFile, BottomAboveTheFullPositionKeepsTheBellInTheRangeGiven) {
    sim::SimSettings s;
    // Set directly in the structure, so applySimSetting does not see the value.
    s.bottomLitres = -10;
    SimBench bench(s);
    bench.model.setBellLevel(100);
    // The level asked for, 100, lies outside the range between the two positions. The bell must
    // end at -4, the limit nearer to 100, and not at 100 or at the bottom of -10.
    EXPECT_DOUBLE_EQ(bench.model.bellLitres(), -4);
}

}  // namespace
