#include "sim/sim_settings.h"

#include "state/text_number.h"

#include <cctype>
#include <cmath>
#include <fstream>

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

bool flag(const std::string& v, bool& out) {
    std::string l = lower(v);
    if (l == "1" || l == "yes" || l == "true" || l == "on") return out = true, true;
    if (l == "0" || l == "no" || l == "false" || l == "off") return out = false, true;
    return false;
}

bool fault(const std::string& v, ModuleFault& out) {
    std::string l = lower(v);
    if (l == "none") out = ModuleFault::none;
    else if (l == "silent") out = ModuleFault::silent;
    else if (l == "garbage") out = ModuleFault::garbage;
    else if (l == "late") out = ModuleFault::late;
    else if (l == "noise") out = ModuleFault::noise;
    else return false;
    return true;
}

bool meterKey(SimMeter& m, const std::string& k, const std::string& v) {
    double d = 0;
    if (k == "present") return flag(v, m.present);
    if (k == "high") return flag(v, m.forceHigh);
    if (k == "type") return m.type = v, true;
    if (k == "model") return m.model = v, true;
    if (k == "maker") return m.maker = v, true;
    if (k == "serial") return m.serial = v, true;
    if (k == "customer") return m.customer = v, true;
    if (k == "maxpressure") return m.maxPressure = v, true;
    if (!number(v, d)) return false;
    if (k == "error") m.errorPercent = d;
    else if (k == "cyclic" && d > 0) m.cyclicLitres = d;
    else if (k == "marks" && d > 0) m.marks = d;
    else if (k == "index") m.indexLitres = d;
    else if (k == "loss" && d >= 0) m.lossAt6000 = d;
    else if (k == "losszero") m.lossZeroRaw = d;
    else return false;
    return true;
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

}  // namespace

bool applySimSetting(SimSettings& s, const std::string& rawKey, const std::string& rawValue) {
    const std::string k = lower(trim(rawKey));
    const std::string v = trim(rawValue);
    // meterN.x and terminalN.T.initial / .final
    if (k.size() > 7 && k.compare(0, 5, "meter") == 0 && k[5] >= '1' && k[5] <= '3' && k[6] == '.')
        return meterKey(s.meters[k[5] - '1'], k.substr(7), v);
    // terminalN.T.initial / terminalN.T.final
    if (k.size() > 12 && k.compare(0, 8, "terminal") == 0 && k[8] >= '1' && k[8] <= '3' && k[9] == '.' &&
        k[10] >= '1' && k[10] <= '3' && k[11] == '.') {
        SimMeter& m = s.meters[k[8] - '1'];
        const int t = k[10] - '1';
        if (k.substr(12) == "initial") return m.terminalInitial[t] = v, true;
        if (k.substr(12) == "final") return m.terminalFinal[t] = v, true;
        return false;
    }
    if (k == "trace") return s.traceFile = v, true;
    if (k == "bench.notready") return flag(v, s.benchNotReady);
    if (k == "fault.fanbreaker") return flag(v, s.fanBreakerTripped);
    if (k == "fault.bellatminimum") return flag(v, s.bellAtMinimum);
    if (k == "terminal.connected") return flag(v, s.terminalConnected);
    if (k == "fault.module01") return fault(v, s.module01Fault);
    if (k == "fault.module02") return fault(v, s.module02Fault);
    if (k == "bell.slopes") {
        std::array<double, 10> slopes{};
        std::size_t pos = 0;
        for (double& slope : slopes) {
            while (pos < v.size() && std::isspace(static_cast<unsigned char>(v[pos]))) ++pos;
            std::size_t end = pos;
            while (end < v.size() && !std::isspace(static_cast<unsigned char>(v[end]))) ++end;
            if (!number(v.substr(pos, end - pos), slope) || slope < 100) return false;
            pos = end;
        }
        s.segmentSlopes = slopes;
        return true;
    }
    if (k == "seed" || k == "board.startoffset") {
        long n = 0;
        if (!parseInteger(v, n)) return false;
        if (k == "seed") {
            if (n < 0 || n > 4294967295L) return false;
            s.seed = static_cast<unsigned>(n);
        } else {
            if (n < -8388607 || n > 8388607) return false;  // within the 24-bit counter
            s.startOffsetCounts = n;
        }
        return true;
    }
    double d = 0;
    if (!number(v, d)) return false;
    if (double* field = notNegativeField(s, k)) {
        if (d < 0) return false;
        *field = d;
        return true;
    }
    if (k == "atmosphere.mbar" && d > 0) s.atmosphereMbar = d;
    else if (k == "bell.pressure") s.bellPressureMbar = d;
    else if (k == "bell.temperature") s.bellTemperature = d;
    else if (k == "bench.inlet") s.inletTemperature = d;
    else if (k == "bench.outlet") s.outletTemperature = d;
    else if (k == "oil.temperature") s.oilTemperature = d;
    else if (k == "bell.startlitres") s.startLitres = d;
    else if (k == "bell.fulllitres") s.fullLitres = d;
    else if (k == "bell.minimumlitres") s.minimumLitres = d;
    else if (k == "bell.bottomlitres") s.bottomLitres = d;
    else if (k == "meter.highloss") s.highLossMbar = d;
    else return false;
    return true;
}

SimSettings loadSimSettings(const std::string& path) {
    SimSettings s;
    std::ifstream in(path);
    if (!in) return s;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t cut = line.find_first_of("#;");
        if (cut != std::string::npos) line.erase(cut);
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        applySimSetting(s, line.substr(0, eq), line.substr(eq + 1));
    }
    return s;
}

}  // namespace sim
