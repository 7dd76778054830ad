// Settings of the simulated bench: the truth the program's measurements are
// held to (meter errors, flows, temperatures, leak) and the faults to inject.
//
// File: SIMBENCH.INI in the bench folder (an installed copy with the defaults
// is data/SIMBENCH.INI). One "key = value" per line; '#' or ';' starts a
// comment; blank lines are ignored; every key is optional (a missing file
// gives the defaults, under which every operation of the program works).
// A line the bench cannot use refuses the start (a fault asked for and not
// injected would pass unseen): an unknown or misspelt key, a value that does
// not fit its key (a text that is not a number, a number outside the range
// given below, a seed or board.startOffset that is not a whole number in
// range, an unknown fault), a trace file that cannot be made. Booleans are
// 1/0, yes/no, true/false, on/off.
//
// The ranges are those of a bench of this kind; beyond them there is no
// bench to model, and the model, which steps from meter pulse to meter
// pulse, would crawl. The file is refused too when the bench it gives, at
// its highest flow through the meters (every line open behind V2, or the
// leak when that is more), would
//   - make a meter pulse more than 1000 times a second (flow x gas law x
//     (1 + error / 100) x marks / cyclic), or
//   - leave a meter at less than half the bell's absolute pressure (the
//     losses of the meters ahead of it);
// the refusal names the line that last tipped the bench over (the order of
// the lines does not matter).
// The ranges keep the rest apart: at most 75000 l/h through the meters,
// 50 % error, temperatures and pressures that change the gas volume by a
// few tens of percent, and a pulse every 0.00001 L or more against an index
// of at most 99999999 L (whole pulses stay apart in a double).
//
// Keys (default in brackets):
//   seed [1]                       noise generator seed (runs are repeatable)
//   atmosphere.mbar [1013]         true atmospheric pressure, 500..1100
//   bell.pressure [5.0]            bell gauge pressure, mbar, 0..50
//   bell.temperature [20.0]        degrees C, -20..60; also bench.inlet [20.5],
//   bench.outlet [22.5], oil.temperature [19.0]
//   bell.startLitres [-4]          bell level at power-up (litres delivered;
//                                  -4 = full, 0 = zero mark); each of the
//                                  four levels -50..600
//   bell.fullLitres [-4]           full position (status bit 2 clears there)
//   bell.minimumLitres [502]       minimum level (status bit 3 clears there)
//   bell.bottomLitres [515]        end of the bell's travel
//   bell.fillFlow [20000]          l/h while V1 and V7 are open, 0..100000
//   bell.ventFlow [6000]           l/h out through V6, 0..100000
//   bell.slopes [994 1005 1003 999 1001 1004 998 1002 1006 1000]
//                                  counts per litre of each 50 L segment
//                                  (100..10000: the bell's 500 L within
//                                  the 24-bit bell counter);
//                                  the first is not the mean of the ten, so
//                                  a flow rate taken from one segment of the
//                                  table instead of the whole is seen to be
//                                  off; slopes that differ from the installed
//                                  TABLA.DAT are a bell that needs calibrating
//   board.startOffset [0]          counts off the zero at power-up (a bell
//                                  counter not yet zero-adjusted)
//   line.v3 [6000], line.v4 [1200], line.v5 [40]   flow of each line, l/h,
//                                  0..25000 (a G16's maximum)
//   leak [1.2]                     l/h with V2 open and no line open, 0..1000
//   meter.highLoss [3.0]           mbar, 0..100: a meter's pressure switch latches
//                                  its HIGH bit when the meter's loss passes
//                                  this while V2 is open; closing V2 clears it
//   meterN.present [1]             N = 1..3; 0 = empty position
//   meterN.error [0.80, -0.50, 0.25]   percent, -50..50
//   meterN.noise [0]               percent, 0..5: standard deviation of the error
//                                  from run to run (drawn as a flow line opens)
//   meterN.cyclic [2]              cyclic volume, litres, 0.01..1000
//   meterN.marks [1]               pulses per cyclic volume, above 0 up to 1000
//   meterN.index [120.37, 304.55, 86.12]   index reading, litres, 0..99999999
//   meterN.loss [1.5, 1.4, 1.6]    pressure loss at 6000 l/h, mbar, 0..10
//   meterN.lossZero [0.2000, 0.1950, 0.2050]   raw reading of the loss
//                                  channel at no flow, -10..10
//   meterN.high [0]                1 = HIGH bit forced on
//   meterN.type, .model, .maker, .serial, .customer, .maxPressure
//                                  identity the hand-held terminal reports
//   noise.pressure [0.002]         mbar, amplitude of sensor noise, 0..10
//   noise.temperature [0.005]      degrees C, 0..10
//   bench.notReady [0]             status bit 0 set
//   fault.fanBreaker [0]           fan thermal breaker tripped (bit 1 clear)
//   fault.bellAtMinimum [0]        the minimum-level input reports the minimum
//                                  (bit 3 clear) wherever the bell is
//   fault.module01, fault.module02 [none]  none | silent | garbage | late | noise
//   fault.lateMs [400]             turnaround of a late answer (every time
//                                  in ms: 0..60000)
//   turnaroundMs [3]               module turnaround
//   terminal.connected [1]         DSR of the hand-held terminal (0 also
//                                  stops an answer under way)
//   terminal.pauseMs [0]           pause in the middle of the terminal answer
//   terminal.turnaroundMs [20]
//   terminalN.T.initial, terminalN.T.final   meter N, test T readings the
//                                  terminal reports (default: the meters'
//                                  index at the start and end of the latest
//                                  run on that test's line)
//   trace [empty]                  file that receives the event log as text
//                                  (--trace FILE overrides it)
#pragma once
#include <array>
#include <string>

namespace sim {

constexpr const char* defaultSettingsFile = "SIMBENCH.INI";

enum class ModuleFault { none, silent, garbage, late, noise };

struct SimMeter {
    bool present = true;
    double errorPercent = 0;
    // Standard deviation (percent) of the error from one run to the next: at
    // each opening of a flow line the meter draws its error of that run.
    double errorNoisePercent = 0;
    double cyclicLitres = 2;
    double marks = 1;
    double indexLitres = 0;
    double lossAt6000 = 1.5;  // mbar
    double lossZeroRaw = 0.2;
    bool forceHigh = false;
    std::string type = "G4", model = "SIM-G4", maker = "SIMULATED", serial, customer = "TEST LAB",
                maxPressure = "0.5";
    // Readings the hand-held terminal reports for tests 1..3 (index 0..2);
    // empty = the index at the start and end of the latest run of that test.
    std::array<std::string, 3> terminalInitial{}, terminalFinal{};
};

struct SimSettings {
    unsigned seed = 1;
    double atmosphereMbar = 1013;
    double bellPressureMbar = 5.0;
    double bellTemperature = 20.0, inletTemperature = 20.5, outletTemperature = 22.5, oilTemperature = 19.0;
    double startLitres = -4, fullLitres = -4, minimumLitres = 502, bottomLitres = 515;
    double fillFlow = 20000, ventFlow = 6000;
    std::array<double, 10> segmentSlopes{994, 1005, 1003, 999, 1001, 1004, 998, 1002, 1006, 1000};
    long startOffsetCounts = 0;
    std::array<double, 3> lineFlow{6000, 1200, 40};  // V3, V4, V5
    double leakFlow = 1.2;
    double highLossMbar = 3.0;
    std::array<SimMeter, 3> meters{};
    double pressureNoise = 0.002, temperatureNoise = 0.005;
    bool benchNotReady = false, fanBreakerTripped = false, bellAtMinimum = false;
    ModuleFault module01Fault = ModuleFault::none, module02Fault = ModuleFault::none;
    double lateMs = 400, turnaroundMs = 3;
    bool terminalConnected = true;
    double terminalPauseMs = 0, terminalTurnaroundMs = 20;
    // The terminal's whole answer as bytes, EOT included, in place of the one
    // made from the meters (a test's broken or unusual answer; no file key).
    std::string terminalAnswer;
    std::string traceFile;

    SimSettings();
};

// The fastest a meter of an accepted bench pulses, per second.
constexpr double maxPulseRate = 1000;
// Why the bench of these settings cannot be modelled (see above), or "".
std::string benchRefusal(const SimSettings& settings);

// Applies one "key = value" setting. Returns "" when it is taken, else why
// not: "no such setting", what the key takes ("takes a number from 0 to
// 25000 (l/h)"), or what it would do to the bench (benchRefusal); the
// settings are then unchanged.
std::string applySimSetting(SimSettings& settings, const std::string& key, const std::string& value);
// Reads the file. A missing file gives the defaults unless mustExist (a file
// named with --sim-settings). A file that cannot be read, a line that is no
// "key = value", an unknown key or a refused value throws
// platform::StartRefused (66 for the file, 78 for a line) naming the file and
// the line.
SimSettings loadSimSettings(const std::string& path, bool mustExist = false);

}  // namespace sim
