#include "sim/sim_settings.h"

#include "platform/start_refusal.h"
#include "state/text_number.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace sim {

SimSettings::SimSettings() {
    const double errors[3] = {0.80, -0.50, 0.25};
    const double indexes[3] = {120.37, 304.55, 86.12};
    const double losses[3] = {1.5, 1.4, 1.6};
    const double zeros[3] = {0.2000, 0.1950, 0.2050};
    for (int m = 0; m < 3; ++m) {
        meters[m].errorPercent = errors[m];
        meters[m].indexLitres = indexes[m];
        meters[m].lossAt6000 = losses[m];
        meters[m].lossZeroRaw = zeros[m];
        meters[m].serial = "SIM0000" + std::to_string(m + 1);
    }
}

namespace {

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool number(const std::string& v, double& out) { return parseReal(v, out) && std::isfinite(out); }

const std::string applied;  // the empty reason: the value was taken
const std::string noSuchSetting = "no such setting";
const std::string aNumber = "takes a number";
const std::string notNegative = "takes a number of 0 or more";
const std::string aboveZero = "takes a number above 0";

std::string flag(const std::string& v, bool& out) {
    std::string l = lower(v);
    if (l == "1" || l == "yes" || l == "true" || l == "on") return out = true, applied;
    if (l == "0" || l == "no" || l == "false" || l == "off") return out = false, applied;
    return "takes 1 or 0 (yes or no, true or false, on or off)";
}

std::string fault(const std::string& v, ModuleFault& out) {
    std::string l = lower(v);
    if (l == "none") out = ModuleFault::none;
    else if (l == "silent") out = ModuleFault::silent;
    else if (l == "garbage") out = ModuleFault::garbage;
    else if (l == "late") out = ModuleFault::late;
    else if (l == "noise") out = ModuleFault::noise;
    else return "takes none, silent, garbage, late or noise";
    return applied;
}

std::string meterKey(SimMeter& m, const std::string& k, const std::string& v) {
    if (k == "present") return flag(v, m.present);
    if (k == "high") return flag(v, m.forceHigh);
    if (k == "type") return m.type = v, applied;
    if (k == "model") return m.model = v, applied;
    if (k == "maker") return m.maker = v, applied;
    if (k == "serial") return m.serial = v, applied;
    if (k == "customer") return m.customer = v, applied;
    if (k == "maxpressure") return m.maxPressure = v, applied;
    double* field = k == "error"      ? &m.errorPercent
                    : k == "cyclic"   ? &m.cyclicLitres
                    : k == "marks"    ? &m.marks
                    : k == "index"    ? &m.indexLitres
                    : k == "loss"     ? &m.lossAt6000
                    : k == "losszero" ? &m.lossZeroRaw
                                      : nullptr;
    if (!field) return noSuchSetting;
    double d = 0;
    const bool positive = k == "cyclic" || k == "marks";
    const bool notBelowZero = k == "loss";
    if (!number(v, d) || (positive && d <= 0) || (notBelowZero && d < 0))
        return positive ? aboveZero : notBelowZero ? notNegative : aNumber;
    *field = d;
    return applied;
}

// The flows, times and noise amplitudes, which cannot be negative.
double* notNegativeField(SimSettings& s, const std::string& k) {
    if (k == "bell.fillflow") return &s.fillFlow;
    if (k == "bell.ventflow") return &s.ventFlow;
    if (k == "line.v3") return &s.lineFlow[0];
    if (k == "line.v4") return &s.lineFlow[1];
    if (k == "line.v5") return &s.lineFlow[2];
    if (k == "leak") return &s.leakFlow;
    if (k == "noise.pressure") return &s.pressureNoise;
    if (k == "noise.temperature") return &s.temperatureNoise;
    if (k == "fault.latems") return &s.lateMs;
    if (k == "turnaroundms") return &s.turnaroundMs;
    if (k == "terminal.pausems") return &s.terminalPauseMs;
    if (k == "terminal.turnaroundms") return &s.terminalTurnaroundMs;
    return nullptr;
}

// The other numbers, any value.
double* numberField(SimSettings& s, const std::string& k) {
    if (k == "bell.pressure") return &s.bellPressureMbar;
    if (k == "bell.temperature") return &s.bellTemperature;
    if (k == "bench.inlet") return &s.inletTemperature;
    if (k == "bench.outlet") return &s.outletTemperature;
    if (k == "oil.temperature") return &s.oilTemperature;
    if (k == "bell.startlitres") return &s.startLitres;
    if (k == "bell.fulllitres") return &s.fullLitres;
    if (k == "bell.minimumlitres") return &s.minimumLitres;
    if (k == "bell.bottomlitres") return &s.bottomLitres;
    if (k == "meter.highloss") return &s.highLossMbar;
    return nullptr;
}

std::string slopes(const std::string& v, std::array<double, 10>& out) {
    const std::string refused = "takes ten numbers of 100 or more (counts per litre)";
    std::array<double, 10> values{};
    std::size_t pos = 0;
    for (double& slope : values) {
        while (pos < v.size() && std::isspace(static_cast<unsigned char>(v[pos]))) ++pos;
        std::size_t end = pos;
        while (end < v.size() && !std::isspace(static_cast<unsigned char>(v[end]))) ++end;
        if (!number(v.substr(pos, end - pos), slope) || slope < 100) return refused;
        pos = end;
    }
    if (!trim(v.substr(pos)).empty()) return refused;
    out = values;
    return applied;
}

}  // namespace

std::string applySimSetting(SimSettings& s, const std::string& rawKey, const std::string& rawValue) {
    const std::string k = lower(trim(rawKey));
    const std::string v = trim(rawValue);
    // meterN.x
    if (k.size() > 7 && k.compare(0, 5, "meter") == 0 && k[5] >= '1' && k[5] <= '3' && k[6] == '.')
        return meterKey(s.meters[k[5] - '1'], k.substr(7), v);
    // terminalN.T.initial / terminalN.T.final
    if (k.size() > 12 && k.compare(0, 8, "terminal") == 0 && k[8] >= '1' && k[8] <= '3' && k[9] == '.' &&
        k[10] >= '1' && k[10] <= '3' && k[11] == '.') {
        SimMeter& m = s.meters[k[8] - '1'];
        const int t = k[10] - '1';
        if (k.substr(12) == "initial") return m.terminalInitial[t] = v, applied;
        if (k.substr(12) == "final") return m.terminalFinal[t] = v, applied;
        return noSuchSetting;
    }
    if (k == "trace") {
        if (std::string why = platform::fileCannotBeMade(v); !why.empty()) return "cannot be made: " + why;
        return s.traceFile = v, applied;
    }
    if (k == "bench.notready") return flag(v, s.benchNotReady);
    if (k == "fault.fanbreaker") return flag(v, s.fanBreakerTripped);
    if (k == "fault.bellatminimum") return flag(v, s.bellAtMinimum);
    if (k == "terminal.connected") return flag(v, s.terminalConnected);
    if (k == "fault.module01") return fault(v, s.module01Fault);
    if (k == "fault.module02") return fault(v, s.module02Fault);
    if (k == "bell.slopes") return slopes(v, s.segmentSlopes);
    if (k == "seed") {
        long n = 0;
        if (!parseInteger(v, n) || n < 0 || n > 4294967295L) return "takes a whole number from 0 to 4294967295";
        s.seed = static_cast<unsigned>(n);
        return applied;
    }
    if (k == "board.startoffset") {
        long n = 0;  // within the 24-bit counter
        if (!parseInteger(v, n) || n < -8388607 || n > 8388607)
            return "takes a whole number from -8388607 to 8388607";
        s.startOffsetCounts = n;
        return applied;
    }
    double d = 0;
    if (double* field = notNegativeField(s, k)) {
        if (!number(v, d) || d < 0) return notNegative;
        return *field = d, applied;
    }
    if (k == "atmosphere.mbar") {
        if (!number(v, d) || d <= 0) return aboveZero;
        return s.atmosphereMbar = d, applied;
    }
    if (double* field = numberField(s, k)) {
        if (!number(v, d)) return aNumber;
        return *field = d, applied;
    }
    return noSuchSetting;
}

SimSettings loadSimSettings(const std::string& path, bool mustExist) {
    SimSettings s;
    std::string text;
    if (!platform::readTextFile(path, text)) {
        // The installed file may be left out (the defaults); a file that is
        // there, or was named, must be read.
        if (errno == ENOENT && !mustExist) return s;
        throw platform::StartRefused{platform::refusalCodes::missingInput,
                                     (mustExist ? "--sim-settings " : "") + path + ": " + std::strerror(errno)};
    }
    std::size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::size_t cut = line.find_first_of("#;");
        if (cut != std::string::npos) line.erase(cut);
        if (trim(line).empty()) continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw platform::StartRefused{platform::refusalCodes::badSetting, where + "not a \"key = value\" line"};
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        const std::string why = applySimSetting(s, key, value);
        if (why == noSuchSetting)
            throw platform::StartRefused{platform::refusalCodes::badSetting, where + key + ": " + why};
        if (!why.empty())
            throw platform::StartRefused{platform::refusalCodes::badSetting, where + key + " = " + value + ": " + why};
    }
    return s;
}

}  // namespace sim
