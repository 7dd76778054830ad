/*
 * Sets up the default bench and changes it from "key = value" text. applyKey() finds the field for
 * a key, checks the value by itself and returns an empty string or the reason for refusing it.
 * benchRefusal() then judges the settings together, using the flow, pressure and pulse formulas of
 * the meter physics. applySimSetting() runs both checks for a single setting, while
 * loadSimSettings() checks values line by line and lets the verdict on the bench wait for the end
 * of the file.
 */
#include "sim/sim_settings.h"

#include "platform/start_refusal.h"
#include "platform/text_number.h"
#include "sim/meter_physics.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

// Gives each meter its own error, index, loss and raw zero, and the serials SIM00001 to SIM00003;
// the other fields keep the defaults of their declarations.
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

// A text of blanks only gives an empty string. The casts to unsigned char are needed because
// isspace is undefined for negative char values.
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

// Infinity and NaN are refused here because slopes() could not catch a NaN: both of its range
// comparisons would be false.
bool number(const std::string& v, double& out) { return parseReal(v, out) && std::isfinite(out); }

const std::string applied;  // the empty reason: the value was taken
const std::string noSuchSetting = "no such setting";

std::string flag(const std::string& v, bool& out) {
    std::string l = lower(v);
    // The comma expression stores the value and then returns the empty reason. Refused text leaves
    // out unchanged.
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

// A number key and the values the bench takes for it: low and high
// included, unless aboveLow (then low itself is refused).
struct NumberKey {
    // Null means that the key is unknown; callers test it before they use the rest.
    double* field = nullptr;
    double low = 0, high = 0;
    const char* unit = "";
    bool aboveLow = false;
};

std::string rangeText(double v) {
    char text[32];
    // Fifteen digits keep the large limits readable: 99999999 prints in full, where plain %g would
    // give 1e+08.
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Writes through key.field only when the value passes, so a refused number leaves the setting as
// it was. The field must not be null. With low 0 and aboveLow set, as for marks, 0 is refused and
// 0.5 taken, and the reason reads "above 0 and up to 1000".
std::string numberInRange(const NumberKey& key, const std::string& v) {
    double d = 0;
    if (number(v, d) && (key.aboveLow ? d > key.low : d >= key.low) && d <= key.high) return *key.field = d, applied;
    return std::string("takes a number ") + (key.aboveLow ? "above " : "from ") + rangeText(key.low) +
           (key.aboveLow ? " and up to " : " to ") + rangeText(key.high) + " (" + key.unit + ")";
}

// The ranges are what a bench of this kind can be: a 500 L bell at a few
// mbar, domestic meters up to a G16's 25 m3/h, a room's temperatures. Values
// beyond them (an error of millions of percent, a pressure loss of an
// atmosphere) are no bench, and the model, which steps from meter pulse to
// meter pulse, would only crawl through them.
constexpr double maxLineFlow = 25000, maxFan = 100000, maxLeak = 1000;  // l/h
constexpr double lowTemperature = -20, highTemperature = 60;            // degrees C
constexpr double lowLevel = -50, highLevel = 600;                       // litres delivered
constexpr double maxMs = 60000;

// The returned key points into m, so it must be used while m is still there and in place.
NumberKey meterNumberKey(SimMeter& m, const std::string& k) {
    // Within these limits the factor 1 + error / 100 in pulseRate() stays between 0.5 and 1.5, so
    // a rate never turns negative through the error.
    if (k == "error") return {&m.errorPercent, -50, 50, "percent"};
    if (k == "noise") return {&m.errorNoisePercent, 0, 5, "percent, standard deviation per run"};
    // The low limit keeps the volume above zero, since pulseRate() divides by it.
    if (k == "cyclic") return {&m.cyclicLitres, 0.01, 1000, "litres"};
    if (k == "marks") return {&m.marks, 0, 1000, "pulses per cyclic volume", true};
    if (k == "index") return {&m.indexLitres, 0, 99999999, "litres"};
    if (k == "loss") return {&m.lossAt6000, 0, 10, "mbar at 6000 l/h"};
    if (k == "losszero") return {&m.lossZeroRaw, -10, 10, "raw reading, volts"};
    return {};
}

// Flags and texts are tried first, then the numbers. Texts are taken as they are, an empty one
// included.
std::string meterKey(SimMeter& m, const std::string& k, const std::string& v) {
    if (k == "present") return flag(v, m.present);
    if (k == "high") return flag(v, m.forceHigh);
    if (k == "type") return m.type = v, applied;
    if (k == "model") return m.model = v, applied;
    if (k == "maker") return m.maker = v, applied;
    if (k == "serial") return m.serial = v, applied;
    if (k == "customer") return m.customer = v, applied;
    if (k == "maxpressure") return m.maxPressure = v, applied;
    const NumberKey key = meterNumberKey(m, k);
    if (!key.field) return noSuchSetting;
    return numberInRange(key, v);
}

NumberKey benchNumberKey(SimSettings& s, const std::string& k) {
    if (k == "atmosphere.mbar") return {&s.atmosphereMbar, 500, 1100, "mbar"};
    if (k == "bell.pressure") return {&s.bellPressureMbar, 0, 50, "mbar"};
    // The gas law divides by this temperature in kelvin; from -20 up that is at least 253.15.
    if (k == "bell.temperature") return {&s.bellTemperature, lowTemperature, highTemperature, "degrees C"};
    if (k == "bench.inlet") return {&s.inletTemperature, lowTemperature, highTemperature, "degrees C"};
    if (k == "bench.outlet") return {&s.outletTemperature, lowTemperature, highTemperature, "degrees C"};
    if (k == "oil.temperature") return {&s.oilTemperature, lowTemperature, highTemperature, "degrees C"};
    if (k == "bell.startlitres") return {&s.startLitres, lowLevel, highLevel, "litres"};
    if (k == "bell.fulllitres") return {&s.fullLitres, lowLevel, highLevel, "litres"};
    if (k == "bell.minimumlitres") return {&s.minimumLitres, lowLevel, highLevel, "litres"};
    if (k == "bell.bottomlitres") return {&s.bottomLitres, lowLevel, highLevel, "litres"};
    if (k == "bell.fillflow") return {&s.fillFlow, 0, maxFan, "l/h"};
    if (k == "bell.ventflow") return {&s.ventFlow, 0, maxFan, "l/h"};
    if (k == "line.v3") return {&s.lineFlow[0], 0, maxLineFlow, "l/h"};
    if (k == "line.v4") return {&s.lineFlow[1], 0, maxLineFlow, "l/h"};
    if (k == "line.v5") return {&s.lineFlow[2], 0, maxLineFlow, "l/h"};
    if (k == "leak") return {&s.leakFlow, 0, maxLeak, "l/h"};
    if (k == "meter.highloss") return {&s.highLossMbar, 0, 100, "mbar"};
    if (k == "noise.pressure") return {&s.pressureNoise, 0, 10, "mbar"};
    if (k == "noise.temperature") return {&s.temperatureNoise, 0, 10, "degrees C"};
    if (k == "fault.latems") return {&s.lateMs, 0, maxMs, "ms"};
    if (k == "turnaroundms") return {&s.turnaroundMs, 0, maxMs, "ms"};
    if (k == "terminal.pausems") return {&s.terminalPauseMs, 0, maxMs, "ms"};
    if (k == "terminal.turnaroundms") return {&s.terminalTurnaroundMs, 0, maxMs, "ms"};
    return {};
}

// Reads ten words separated by blanks. They are gathered in a local array and copied to out only
// when all ten are good, so a refused list changes nothing.
std::string slopes(const std::string& v, std::array<double, 10>& out) {
    // up to 10000 counts per litre: the 500 L of the bell stay within the
    // 24-bit bell counter
    const std::string refused = "takes ten numbers from 100 to 10000 (counts per litre)";
    std::array<double, 10> values{};
    std::size_t pos = 0;
    for (double& slope : values) {
        while (pos < v.size() && std::isspace(static_cast<unsigned char>(v[pos]))) ++pos;
        std::size_t end = pos;
        while (end < v.size() && !std::isspace(static_cast<unsigned char>(v[end]))) ++end;
        if (!number(v.substr(pos, end - pos), slope) || slope < 100 || slope > 10000) return refused;
        pos = end;
    }
    // An eleventh word is still in the rest of the text here and gets the whole list refused.
    if (!trim(v.substr(pos)).empty()) return refused;
    out = values;
    return applied;
}

// Expects k in lower case and both texts trimmed, as its callers hand them over. The numbered
// patterns come first: "meter2.error" goes to meters[1] with the key "error", while
// "meter.highloss" has no digit after "meter" and falls through to the bench's number keys. Only
// single values are checked here, not how they work together.
std::string applyKey(SimSettings& s, const std::string& k, const std::string& v) {
    // meterN.x
    if (k.size() > 7 && k.compare(0, 5, "meter") == 0 && k[5] >= '1' && k[5] <= '3' && k[6] == '.')
        return meterKey(s.meters[k[5] - '1'], k.substr(7), v);
    // terminalN.T.initial / terminalN.T.final
    if (k.size() > 12 && k.compare(0, 8, "terminal") == 0 && k[8] >= '1' && k[8] <= '3' && k[9] == '.' &&
        k[10] >= '1' && k[10] <= '3' && k[11] == '.') {
        // "terminal2.3.final" sets the final reading of meter 2 in test 3, that is
        // meters[1].terminalFinal[2]. The text is stored unchecked; an empty one brings back the
        // bench's own reading.
        SimMeter& m = s.meters[k[8] - '1'];
        const int t = k[10] - '1';
        if (k.substr(12) == "initial") return m.terminalInitial[t] = v, applied;
        if (k.substr(12) == "final") return m.terminalFinal[t] = v, applied;
        return noSuchSetting;
    }
    if (k == "trace") {
        // The path is tried when the setting is read, so a bad one is refused with its reason at
        // that point.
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
        // The range is checked before the cast, which would otherwise wrap a negative or too large
        // number into some other seed.
        if (!parseInteger(v, n) || n < 0 || n > 4294967295L) return "takes a whole number from 0 to 4294967295";
        s.seed = static_cast<unsigned>(n);
        return applied;
    }
    if (k == "board.startoffset") {
        long n = 0;  // within the 24-bit counter
        // 8388607 is 2^23 - 1, and the range is symmetric, so -8388608 is refused.
        if (!parseInteger(v, n) || n < -8388607 || n > 8388607)
            return "takes a whole number from -8388607 to 8388607";
        s.startOffsetCounts = n;
        return applied;
    }
    if (const NumberKey key = benchNumberKey(s, k); key.field) return numberInRange(key, v);
    return noSuchSetting;
}

}  // namespace

// Returns the reason for the first meter that fails, counting from the bell, or an empty string.
// Nothing is changed.
std::string benchRefusal(const SimSettings& s) {
    // The highest flow is the worst case for pressure: losses grow with the flow, so a meter that
    // keeps enough here keeps enough at any smaller one.
    const double flow = highestMeterFlow(s);
    const std::string at = " at the highest flow (" + rangeText(std::round(flow)) + " l/h, every line open)";
    for (int m = 1; m <= 3; ++m) {
        // An empty position has neither loss nor pulses, so its other settings cannot get the
        // bench refused.
        if (!s.meters[m - 1].present) continue;
        const double p = meterPressure(s, m, flow), bell = bellAbsolutePressure(s);
        // With the bell at 1010 mbar the limit is 505. A first meter with a loss of 10 mbar at
        // 6000 l/h loses 10 * (3 + 70) = 730 mbar at 60000, which leaves the second at 280 and
        // refused. This test has to come before the pulse rate, whose gas law divides by the
        // meter's pressure: a pressure below zero would give a negative rate that passes the next
        // test.
        if (p < bell / 2)
            return "leaves meter " + std::to_string(m) + " at " + rangeText(std::round(p)) + " mbar" + at +
                   ", less than half the bell's " + rangeText(std::round(bell)) + " mbar";
        const double rate = pulseRate(s, m, flow);
        // A rate of exactly maxPulseRate is still taken. For scale, 7200 l/h is 2 litres a second,
        // so one mark per 0.01 litre gives about 200 pulses a second.
        if (rate > maxPulseRate)
            return "makes meter " + std::to_string(m) + " pulse " + rangeText(std::round(rate)) + " times a second" +
                   at + ", more than " + rangeText(maxPulseRate);
    }
    return applied;
}

// Works on a copy, so s stays untouched when either check refuses. The bench is judged after every
// call: settings applied one at a time must leave an acceptable bench at each step, where the
// lines of a file need only do so at the end.
std::string applySimSetting(SimSettings& s, const std::string& rawKey, const std::string& rawValue) {
    SimSettings changed = s;
    std::string why = applyKey(changed, lower(trim(rawKey)), trim(rawValue));
    if (why.empty()) why = benchRefusal(changed);
    if (why.empty()) s = std::move(changed);
    return why;
}

// Starts from the defaults and applies the lines in order, so a later line for the same key wins.
// Any refusal is thrown as StartRefused, so a caller never gets a half-read bench.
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
    // Each line's value must be in its key's range at once; the bench as a
    // whole (how fast its meters pulse, the pressure left at them) is judged
    // on the whole file, so that the order of the lines does not matter. A
    // bench refused then is refused by the line that last tipped it over.
    std::string tippedBy;
    // The defaults count as accepted, and the verdict is first worked out after a line that sets
    // something.
    bool benchTaken = true;
    std::size_t at = 0;
    // Blank and comment lines are counted too, so the number in a message matches the line in the
    // file.
    for (int number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // After a last line without a newline this lies one past the end of the text, which ends
        // the loop.
        at = end + 1;
        // Either character starts a comment anywhere in the line, so a value in the file cannot
        // contain them.
        std::size_t cut = line.find_first_of("#;");
        if (cut != std::string::npos) line.erase(cut);
        if (trim(line).empty()) continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw platform::StartRefused{platform::refusalCodes::badSetting, where + "not a \"key = value\" line"};
        // Only the first "=" divides the line: "trace = a=b" gives the value "a=b". Trimming also
        // removes the CR of a line that ends in CR LF.
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        SimSettings changed = s;
        const std::string why = applyKey(changed, lower(key), value);
        // The value is left out of this message, since it is the key that is wrong.
        if (why == noSuchSetting)
            throw platform::StartRefused{platform::refusalCodes::badSetting, where + key + ": " + why};
        if (!why.empty())
            throw platform::StartRefused{platform::refusalCodes::badSetting, where + key + " = " + value + ": " + why};
        s = std::move(changed);
        const bool taken = benchRefusal(s).empty();
        if (benchTaken && !taken) tippedBy = where + key + " = " + value + ": ";
        benchTaken = taken;
    }
    // The reason is worked out from the finished bench, so it can differ from the one that held at
    // the named line.
    if (!benchTaken) throw platform::StartRefused{platform::refusalCodes::badSetting, tippedBy + benchRefusal(s)};
    return s;
}

}  // namespace sim
