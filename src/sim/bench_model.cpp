/*
 * Steps a simulated bell prover through time and answers the serial bytes and port reads of the
 * program that drives it. advanceTo goes from one serial event to the next: it brings the physics
 * up to that instant, then lets the two lines deliver, and a delivered byte can switch a valve or
 * ask for a reading. physicsTo cuts the time at the flow counter's gates, and step moves the bell,
 * the meter indexes and their pulses at constant flow. These paths share the valve outputs, the
 * bell level and the time, so a change must come after the physics has reached its moment.
 */
#include "sim/bench_model.h"

#include "platform/bench_folder.h"
#include "sim/meter_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace sim {

namespace {
constexpr double usPerHour = 3.6e9;
constexpr double levelEps = 1e-9;
constexpr std::int64_t gateUs = 4000000;  // the flow counter's gate
constexpr std::size_t eventLimit = 200000;


// Did the bell pass `level` between a and b (either way)?
bool passed(double a, double b, double level) {
    // Reaching the level with rising litres counts, starting on it does not; falling litres count
    // when they drop under it. For 50: 49.9 to 50 is true, 50 to 50.1 false, 50 to 49.9 true.
    return (a < level && b >= level) || (a >= level && b < level);
}
}  // namespace

// The settings are copied, so later changes go through settings(). The line callbacks keep this
// object's address, so it must stay in place.
BenchModel::BenchModel(const SimSettings& settings)
    : settings_(settings), modules_(*this), terminal_(*this) {
    scale_.slopes = settings_.segmentSlopes;
    litres_ = settings_.startLitres;
    offset_ = settings_.startOffsetCounts;
    for (int m = 0; m < 3; ++m) index_[m] = settings_.meters[m].indexLitres;
    random_ = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(settings_.seed) * 0xBF58476D1CE4E5B9ull);
    // The shift generator in noise() cannot leave the state zero: every later draw would be the
    // same.
    if (random_ == 0) random_ = 1;
    gateStartLitres_ = litres_;
    moduleLine_.setPeer([this](std::uint8_t b, std::int64_t t) { peerModuleByte(b, t); });
    moduleLine_.setLastPeer(lastModuleBytes, this);
    terminalLine_.setPeer([this](std::uint8_t b, std::int64_t t) { peerTerminalByte(b, t); });
    terminalLine_.setDsrSource([this] { return settings_.terminalConnected; });
    if (!settings_.traceFile.empty()) trace_ = platform::openOutputStream(settings_.traceFile, false);
}

BenchModel::~BenchModel() {
    if (trace_) std::fclose(trace_);
}

// ---- time ----

std::int64_t BenchModel::nextEventUs(std::int64_t nowUs) {
    if (!settings_.terminalConnected) terminalLine_.cancelFromDevice();  // the cable was pulled
    return std::min(moduleLine_.nextEventUs(nowUs), terminalLine_.nextEventUs(nowUs));
}

std::int64_t BenchModel::nextWakeUs(std::int64_t nowUs) {
    nextEventUs(nowUs);  // a pulled terminal cable drops what it was sending
    return std::min(moduleLine_.nextWakeUs(nowUs), terminalLine_.nextWakeUs(nowUs));
}

void BenchModel::advanceTo(std::int64_t us) {
    while (true) {
        const std::int64_t e = std::min(us, nextEventUs(nowUs_));
        // Physics first: the handlers called by the lines read levels and switch valves, and must
        // find the bench as it is at e.
        physicsTo(e);
        moduleLine_.advanceTo(e);
        terminalLine_.advanceTo(e);
        if (e >= us) break;
    }
}

// Steps end at gate ends, so that the count is taken at the bell level there: 10 s from the start
// of a gate run as 4, 4 and 2 s, with two counts taken.
void BenchModel::physicsTo(std::int64_t us) {
    while (nowUs_ < us) {
        const std::int64_t gateEnd = gateStartUs_ + gateUs;
        const std::int64_t to = std::min(us, gateEnd);
        step(to);
        if (nowUs_ >= gateEnd) {
            // The flow counter's gate: the track edges the bell passed going
            // down in the last 4 s, held until the next gate ends.
            const double edges = std::max(0.0, flowEdges(litres_) - flowEdges(gateStartLitres_));
            flowCount_ = static_cast<std::uint32_t>(edges) & 0xFFFFFF;
            gateStartUs_ = nowUs_;
            gateStartLitres_ = litres_;
        }
    }
}

// Rounding down the position, not the difference, carries part edges over: 10.6 to 21.2 counts 11,
// then 21.2 to 31.8 counts 10, together the 21 from 10 to 31.
double BenchModel::flowEdges(double litres) const { return std::floor(litres * scale_.countsAt(500) / 500); }

void BenchModel::step(std::int64_t toUs) {
    // Repeated at every step because flows and limits in the settings can change without a valve
    // moving.
    latchPressureSwitches();
    double remaining = static_cast<double>(toUs - nowUs_) / usPerHour;  // hours
    double elapsed = 0;
    // This step's events, logged in time order at its end (the meters'
    // pulses interleave with each other and with the levels passed).
    std::vector<SimEvent> due;
    // An end stop splits the step: one segment up to the stop, then another for the rest of the
    // time with the bell at rest. The guard bounds the number of segments.
    int guard = 0;
    while (remaining > 0 && guard++ < 8) {
        const double rate = bellRate();
        const double through = meterFlow();
        double seg = remaining;
        double target = litres_ + rate * seg;
        bool stop = false;
        if (rate > 0 && target > settings_.bottomLitres) {
            // Time to the stop in hours: from 450 L at 600 l/h with the bottom at 500 L, 50 / 600
            // = 0.083 h, or 5 minutes.
            seg = std::max(0.0, (settings_.bottomLitres - litres_) / rate);
            target = settings_.bottomLitres;
            stop = true;
        } else if (rate < 0 && target < settings_.fullLitres) {
            seg = std::max(0.0, (litres_ - settings_.fullLitres) / -rate);
            target = settings_.fullLitres;
            stop = true;
        }
        const double a = litres_, b = target;
        // An event at fraction f of this segment's time (and of its travel:
        // the flows are constant within it).
        auto eventAt = [&](double f, std::string text) {
            due.push_back({nowUs_ + static_cast<std::int64_t>(std::llround((elapsed + f * seg) * usPerHour)),
                           std::move(text)});
        };
        auto levelEvent = [&](double level, std::string text) {
            eventAt(b != a ? std::clamp((level - a) / (b - a), 0.0, 1.0) : 1.0, std::move(text));
        };
        const double band = calibrationStepLitres;
        // Zero and the 50-litre marks are all band edges, so an unchanged band means that none was
        // passed: -0.1 is in band -1 and 0.1 in band 0. The minimum level can lie inside a band
        // and needs its own test.
        if (a != b && (std::floor(a / band) != std::floor(b / band) || passed(a, b, settings_.minimumLitres))) {
            if (passed(a, b, 0)) {
                // Only a bell going down zeroes the counter. The offset changes before the marks
                // below are handled, so a latch taken in the same segment counts from the new
                // zero.
                if (zeroArmed_ && b >= 0) {
                    offset_ = 0;
                    levelEvent(0, "bell counter zeroed at the mark");
                }
                levelEvent(0, b >= 0 ? "bell at zero mark" : "bell above zero mark");
            }
            if (passed(a, b, settings_.minimumLitres))
                levelEvent(settings_.minimumLitres,
                           b >= settings_.minimumLitres ? "bell at minimum level" : "bell above minimum level");
            for (int k = 1; k <= 10; ++k) {
                const double mark = calibrationStepLitres * k;
                if (!passed(a, b, mark)) continue;
                levelEvent(mark, "bell at " + numberText(mark, 0) + " L");
                if (latchArmed_) {
                    latch_ = countAt(mark);
                    levelEvent(mark, "latch " + std::to_string(latch_));
                }
            }
        }
        // Meter pulses: each meter registers its share of the delivery
        // through the meters, which runs linearly in time within this segment.
        const double volume = through * seg;
        if (volume > 0) {
            for (int m = 0; m < 3; ++m) {
                const SimMeter& meter = settings_.meters[m];
                if (!meter.present) continue;
                const double registered = volume * gasFactorAt(m + 1, through) * (1 + (meter.errorPercent + runErrorOffset_[m]) / 100);
                const double pulseVolume = meter.cyclicLitres / meter.marks;
                const double before = index_[m], after = before + registered;
                // True at first use and after a changed cyclic volume or mark count: pulses are
                // then numbered anew from the first multiple above the index. With 0.5 L a pulse
                // and 1.2 L, floor(2.4) + 1 = 3, so the next falls at 1.5 L.
                if (pulseVolume != pulseVolume_[m]) {
                    pulseVolume_[m] = pulseVolume;
                    nextPulse_[m] = std::floor(before / pulseVolume) + 1;
                }
                for (; nextPulse_[m] * pulseVolume <= after; nextPulse_[m] += 1) {
                    // Going on from 1.2 to 1.7 L, the pulse at 1.5 L falls at f = 0.3 / 0.5 = 0.6
                    // of the segment, and the channel gets the bell count at 0.6 of its travel.
                    const double f = (nextPulse_[m] * pulseVolume - before) / registered;
                    channel_[m] = countAt(a + f * (b - a));
                    ++pulses_[m];
                    eventAt(f, "meter " + std::to_string(m + 1) + " pulse " + std::to_string(channel_[m]));
                }
                index_[m] = after;
            }
        }
        litres_ = b;
        if (stop) eventAt(1, b == settings_.bottomLitres ? "bell at bottom" : "bell full");
        elapsed += seg;
        remaining -= seg;
        if (!stop) break;
    }
    // Set only now, since eventAt measures from the old value; assigned rather than summed from
    // hours, so no rounding builds up.
    nowUs_ = toUs;
    // Stable, so events of the same instant keep their order: zeroing before the mark, the mark
    // before its latch.
    std::stable_sort(due.begin(), due.end(), [](const SimEvent& x, const SimEvent& y) { return x.us < y.us; });
    for (SimEvent& e : due) logEventAt(e.us, e.text);
}

void BenchModel::setBellLevel(double litres) {
    // (not std::clamp: a settings file may give a bottom above the full position)
    litres_ = std::max(settings_.fullLitres, std::min(litres, settings_.bottomLitres));
    // Otherwise the jump would count as flow at the end of the gate: 10 L down would add about
    // 10000 edges.
    gateStartLitres_ = litres_;
    logEvent("bell moved to " + numberText(litres_, 2) + " L");
}

// ---- flows ----

double BenchModel::flowBehindV2() const {
    // V2 is left to the callers to check. Open lines add up; the leak is used when they sum to
    // zero.
    double through = 0;
    for (int l = 0; l < 3; ++l)
        if (valveOpen(flowLineValve(l + 1))) through += settings_.lineFlow[l];
    return through == 0 ? settings_.leakFlow : through;
}

double BenchModel::fillFlow() const {
    return valveOpen(Valve::V1) && valveOpen(Valve::V7) && !settings_.fanBreakerTripped ? settings_.fillFlow : 0;
}

double BenchModel::bellRate() const {
    const double through = valveOpen(Valve::V2) ? flowBehindV2() : 0;
    const double vent = valveOpen(Valve::V6) ? settings_.ventFlow : 0;
    const double rate = through + vent - fillFlow();
    // Zero at an end stop only when the net flow pushes towards it, so a full bell can still go
    // down and one at the bottom can rise.
    if (rate < 0 && litres_ <= settings_.fullLitres + levelEps) return 0;
    if (rate > 0 && litres_ >= settings_.bottomLitres - levelEps) return 0;
    return rate;
}

double BenchModel::meterFlow() const {
    if (!valveOpen(Valve::V2)) return 0;
    // At the bottom, with lines drawing 800 l/h and the fan bringing 500, the meters see 500;
    // without the fan they see 0.
    const double through = flowBehindV2();
    // Resting on the bottom the bell gives nothing: only what the fan brings.
    if (litres_ >= settings_.bottomLitres - levelEps && bellRate() == 0) return std::min(through, fillFlow());
    return through;
}

double BenchModel::gasFactorAt(int m, double through) const { return sim::gasFactor(settings_, m, through); }

double BenchModel::pressureLoss(int m) const { return meterLoss(settings_, m, meterFlow()); }

double BenchModel::bellAbsolutePressure() const { return sim::bellAbsolutePressure(settings_); }

double BenchModel::meterAbsolutePressure(int m) const { return meterPressure(settings_, m, meterFlow()); }

double BenchModel::meterTemperature(int m) const { return sim::meterTemperature(settings_, m); }

double BenchModel::gasFactor(int m) const { return gasFactorAt(m, meterFlow()); }

// ---- counter board ----

std::uint32_t BenchModel::countAt(double litres) const {
    // Rounds down on both sides of zero, so half a count above the mark reads 8388607 with no
    // offset. The unsigned cast and the mask wrap the sum to 24 bits.
    const double counts = std::floor(scale_.countsAt(litres));
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(counterZero) + offset_ +
                                      static_cast<std::int64_t>(counts)) &
           0xFFFFFFu;
}

std::uint32_t BenchModel::markCount(double litres) const {
    // 130 L gives k = 2 and the count at 100 L; levels above the zero mark use k = 0 and those
    // past 500 L use k = 10.
    const double k = std::clamp(std::floor(litres / calibrationStepLitres), 0.0, 10.0);
    return countAt(k * calibrationStepLitres);
}

std::uint8_t BenchModel::inb(std::uint16_t port) {
    // Low byte at the base port: 0x123456 reads as 0x56, 0x34, 0x12. A moving counter is not
    // frozen for the three reads.
    auto byteOf = [](std::uint32_t v, int i) { return static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF); };
    auto within = [port](std::uint16_t base) { return port >= base && port <= base + 2; };
    if (within(boardPort::meter1)) return byteOf(channel_[0], port - boardPort::meter1);
    if (within(boardPort::meter2)) return byteOf(channel_[1], port - boardPort::meter2);
    if (within(boardPort::meter3)) return byteOf(channel_[2], port - boardPort::meter3);
    if (port == boardPort::zeroMark) return zeroMarkSet() ? zeroMarkBit : 0x00;
    if (within(boardPort::bellCounter)) return byteOf(bellCount(), port - boardPort::bellCounter);
    if (within(boardPort::flowCounter)) return byteOf(flowCount_, port - boardPort::flowCounter);
    if (within(boardPort::calibrationLatch)) return byteOf(latch_, port - boardPort::calibrationLatch);
    return 0;
}

void BenchModel::outb(std::uint16_t port, std::uint8_t value) {
    if (port < boardPort::first || port > boardPort::last) return;
    const std::uint8_t before = boardWrites_[port - boardPort::first];
    boardWrites_[port - boardPort::first] = value;
    char text[32];
    std::snprintf(text, sizeof text, "board 0x%03X = %u", static_cast<unsigned>(port), static_cast<unsigned>(value));
    logEvent(text);
    if (port == boardPort::reset1 && before == boardValue::resetPulse && value == boardValue::resetEnd) {
        channel_ = {};
        logEvent("meter channels reset");
    }
    if (port == boardPort::reset2 && before == boardValue::resetPulse && value == boardValue::resetEnd) {
        flowCount_ = 0;
        // The gate restarts too, so the next count covers 4 s that lie wholly after the reset.
        gateStartUs_ = nowUs_;
        gateStartLitres_ = litres_;
        logEvent("flow counter reset");
    }
    if (port == boardPort::flowCounter) {
        const bool arm = value == boardValue::latchArm;
        // Loaded only on arming; writing the same value again leaves a latched mark alone, and
        // other values disarm without clearing it.
        if (arm && !latchArmed_) latch_ = markCount(litres_);
        latchArmed_ = arm;
    }
    const auto bellSetting = [this](int n) { return boardWrites_[boardPort::bellSettings + n - boardPort::first]; };
    zeroArmed_ = bellSetting(0) == boardValue::zeroAdjust && bellSetting(1) == boardValue::zeroAdjust &&
                 bellSetting(2) == boardValue::zeroAdjust;
}

// ---- modules ----

std::uint8_t BenchModel::statusByte() const {
    std::uint8_t s = 0;
    if (settings_.benchNotReady) s |= statusBit::benchNotReady;
    if (!settings_.fanBreakerTripped) s |= statusBit::fanThermalOk;
    if (litres_ > settings_.fullLitres + 0.05) s |= statusBit::bellNotFull;
    if (litres_ < settings_.minimumLitres && !settings_.bellAtMinimum) s |= statusBit::bellAboveMinimum;
    for (int m = 1; m <= 3; ++m) {
        const SimMeter& meter = settings_.meters[m - 1];
        // The present loss is tested as well as the latch, since the latch is renewed only at
        // steps and valve changes.
        if (meter.present && (meter.forceHigh || highLatched_[m - 1] || pressureLoss(m) > settings_.highLossMbar))
            s |= statusBit::meterHigh(m);
    }
    return s;
}

// Box-Muller on two draws of the uniform generator.
double BenchModel::normalNoise(double standardDeviation) {
    // noise(1) runs from -1 to just under 1, brought here to 0 up to 1. A draw of 0 would send the
    // logarithm to minus infinity, hence the floor of 1e-300.
    const double u1 = (noise(1) + 1) / 2, u2 = (noise(1) + 1) / 2;
    return standardDeviation * std::sqrt(-2 * std::log(std::max(u1, 1e-300))) * std::cos(2 * 3.14159265358979323846 * u2);
}

double BenchModel::noise(double amplitude) {
    // No draw at amplitude 0, so a noise that is off leaves the sequence of the others as it is.
    if (amplitude == 0) return 0;
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const double u = static_cast<double>((random_ * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0;
    return amplitude * (2 * u - 1);
}

double BenchModel::analogRaw(int c) {
    // Both are drawn whatever the channel, so the sequence depends on how many readings are taken
    // and not on which.
    const double pn = noise(settings_.pressureNoise);
    const double tn = noise(settings_.temperatureNoise);
    switch (c) {
    case 0: return sensorScale::bellPressureZero + (settings_.bellPressureMbar + pn) / sensorScale::bellPressureMbar;
    case 1:
    case 2:
    case 3: return settings_.meters[c - 1].lossZeroRaw + (pressureLoss(c) + pn) / sensorScale::pressureLossMbar;
    case 4: return (settings_.oilTemperature + tn) / sensorScale::temperatureDegrees;
    case 5: return (settings_.bellTemperature + tn) / sensorScale::temperatureDegrees;
    case 6: return (settings_.inletTemperature + tn) / sensorScale::temperatureDegrees;
    case 7: return (settings_.outletTemperature + tn) / sensorScale::temperatureDegrees;
    default: return 0;
    }
}

std::string BenchModel::analogText(int channel) {
    const double r = analogRaw(channel);
    char text[32];
    const double a = std::fabs(r);
    // The limits lie where rounding would add a digit: 9.99996 would print as +10.0000, eight
    // characters, and so goes to three decimals as +10.000.
    std::snprintf(text, sizeof text, a < 9.99995 ? "%+.4f" : a < 99.9995 ? "%+.3f" : "%+.2f", r);
    return text;
}

void BenchModel::setOutput(Valve valve, bool on) {
    bool& output = outputs_[moduleOutput(valve)];
    if (output == on) return;
    output = on;
    logEvent(std::string(valveName(valve)) + (on ? " open" : " closed"));
    afterOutputsChanged();
}

void BenchModel::allOutputsOff() {
    logEvent("all outputs off");
    for (Valve v : allValves) setOutput(v, false);
}

void BenchModel::latchPressureSwitches() {
    for (int m = 1; m <= 3; ++m) {
        if (!valveOpen(Valve::V2)) highLatched_[m - 1] = false;
        else if (pressureLoss(m) > settings_.highLossMbar) highLatched_[m - 1] = true;
    }
}

void BenchModel::afterOutputsChanged() {
    latchPressureSwitches();
    for (int t = 0; t < 3; ++t) {
        // A run needs both V2 and its line valve, so opening the second of them starts it and
        // closing either ends it. All three meters are recorded because they stand in series.
        const bool flowing = valveOpen(Valve::V2) && valveOpen(flowLineValve(t + 1));
        if (flowing && !runActive_[t]) {
            runActive_[t] = runSeen_[t] = true;
            for (int m = 0; m < 3; ++m) runStart_[t][m] = index_[m];
            // A meter without noise draws nothing, so that the sensors' noise
            // keeps its sequence.
            for (int m = 0; m < 3; ++m)
                if (settings_.meters[m].errorNoisePercent > 0)
                    runErrorOffset_[m] = normalNoise(settings_.meters[m].errorNoisePercent);
        } else if (!flowing && runActive_[t]) {
            runActive_[t] = false;
            for (int m = 0; m < 3; ++m) runEnd_[t][m] = index_[m];
        }
    }
}

double BenchModel::runIndex(int m, int t, bool final) const {
    if (!runSeen_[t - 1]) return index_[m - 1];
    if (!final) return runStart_[t - 1][m - 1];
    return runActive_[t - 1] ? index_[m - 1] : runEnd_[t - 1][m - 1];
}

void BenchModel::peerModuleByte(std::uint8_t byte, std::int64_t atUs) {
    // Brings the bench to the byte's own time before a command acts on it or reads it.
    physicsTo(atUs);
    const std::string answer = modules_.feed(byte);
    if (!answer.empty()) moduleLine_.sendFromDevice(answer, atUs + modules_.answerDelayUs());
}

namespace {
// One trace line as logEventAt writes it ("%12.3f  text"), made without
// stdio for the last handler of a fatal signal.
void writeTraceLine(int fd, std::int64_t us, const char* text) {
    char line[96];
    char digits[24];
    int n = 0;
    // Rounded to milliseconds: 1234567 us becomes 1235, whose digits are collected backwards and
    // printed as 1.235 after seven spaces.
    std::uint64_t ms = us < 0 ? 0 : static_cast<std::uint64_t>(us + 500) / 1000;
    do {
        digits[n++] = static_cast<char>('0' + ms % 10);
        ms /= 10;
    } while (ms > 0 || n < 4);  // at least 0.000
    const int width = n + 1;  // the point
    int at = 0;
    for (int pad = width; pad < 12; ++pad) line[at++] = ' ';
    for (int i = n - 1; i >= 0; --i) {
        line[at++] = digits[i];
        if (i == 3) line[at++] = '.';
    }
    line[at++] = ' ';
    line[at++] = ' ';
    for (const char* c = text; *c && at < static_cast<int>(sizeof line) - 1; ++c) line[at++] = *c;
    line[at++] = '\n';
    ssize_t ignored = ::write(fd, line, static_cast<std::size_t>(at));
    (void)ignored;
}
}  // namespace

// Module 02 takes its all-off command from the last handler as from the
// line: every output off, in the trace as at any other time. The model is
// not stepped (it may be what failed); only the outputs and the trace.
void BenchModel::lastModuleBytes(void* model, const char* bytes, std::size_t count) {
    BenchModel& bench = *static_cast<BenchModel*>(model);
    static constexpr char allOff[] = "#020000\r";
    bool found = false;
    // Found at any place in the bytes given; the bound keeps the comparison of eight characters
    // inside count.
    for (std::size_t i = 0; i + sizeof allOff - 1 <= count && !found; ++i)
        found = std::memcmp(bytes + i, allOff, sizeof allOff - 1) == 0;
    if (!found || bench.settings_.module02Fault == ModuleFault::silent) return;
    // Writing past stdio keeps the order, because logEventAt flushes each line.
    const int fd = bench.trace_ ? ::fileno(bench.trace_) : -1;
    if (fd >= 0) writeTraceLine(fd, bench.nowUs_, "all outputs off");
    for (Valve v : allValves) {
        // Set directly, not by setOutput: the event list, pressure switches and runs stay
        // untouched.
        bool& output = bench.outputs_[moduleOutput(v)];
        if (!output) continue;
        output = false;
        char text[16] = "Vn closed";
        text[1] = valveName(v)[1];
        if (fd >= 0) writeTraceLine(fd, bench.nowUs_, text);
    }
}

void BenchModel::peerTerminalByte(std::uint8_t byte, std::int64_t atUs) {
    physicsTo(atUs);
    if (!terminal_.feed(byte) || !settings_.terminalConnected) return;
    logEvent("terminal request");
    // A new request starts the answer again: what is left of an earlier one
    // is not sent.
    terminalLine_.cancelFromDevice();
    const std::string answer = terminal_.answer();
    const std::int64_t start = atUs + static_cast<std::int64_t>(settings_.terminalTurnaroundMs * 1000);
    if (settings_.terminalPauseMs <= 0) {
        terminalLine_.sendFromDevice(answer, start);
        return;
    }
    const std::string first = answer.substr(0, answer.size() / 2), second = answer.substr(answer.size() / 2);
    terminalLine_.sendFromDevice(first, start);
    // The pause is counted from when the first half has been sent, at byteUs for each character,
    // and not from start.
    const std::int64_t firstEnd = start + static_cast<std::int64_t>(first.size()) * terminalLine_.byteUs();
    terminalLine_.sendFromDevice(second, firstEnd + static_cast<std::int64_t>(settings_.terminalPauseMs * 1000));
}

// ---- log and view ----

void BenchModel::logEvent(const std::string& text) { logEventAt(nowUs_, text); }

void BenchModel::logEventAt(std::int64_t us, const std::string& text) {
    // Drops the oldest 100000 at once, so the costly shift of the list is rare. An open trace file
    // still has them.
    if (events_.size() >= eventLimit) events_.erase(events_.begin(), events_.begin() + eventLimit / 2);
    events_.push_back({us, text});
    if (trace_) {
        std::fprintf(trace_, "%12.3f  %s\n", static_cast<double>(us) / 1e6, text.c_str());
        std::fflush(trace_);
    }
}

bool BenchModel::logged(const std::string& text) const {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const SimEvent& e) { return e.text.find(text) != std::string::npos; });
}

std::string BenchModel::numberText(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string BenchModel::indexText(double litres) {
    // The small addition mends binary fractions: 0.29 * 100 comes out just under 29 and would show
    // as 0.28.
    return numberText(std::floor(litres * 100 + 1e-6) / 100, 2);
}

std::string BenchModel::typableIndexText(double litres) {
    // 999.999 gives 999.99, 1234.56 gives 1234.5 and 12345.6 gives 12345, each within six
    // characters.
    const int decimals = litres < 1000 ? 2 : litres < 10000 ? 1 : 0;
    const double scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
    return numberText(std::floor(litres * scale + 1e-6) / scale, decimals);
}

std::vector<std::string> BenchModel::operatorView() const {
    std::vector<std::string> lines;
    std::string state;
    // With the bottom past the minimum level, a bell at rest there meets both tests, so BOTTOM has
    // to come before MINIMUM.
    if (litres_ <= settings_.fullLitres + 0.05) state = "FULL";
    else if (litres_ >= settings_.bottomLitres - 0.01) state = "BOTTOM";
    else if (litres_ >= settings_.minimumLitres) state = "MINIMUM";
    const double rate = bellRate();
    if (rate < 0) state = "FILLING";
    char text[64];
    std::snprintf(text, sizeof text, "BELL %8.2f L %s", litres_, state.c_str());
    lines.push_back(text);
    std::snprintf(text, sizeof text, "FLOW %8.1f l/h", std::fabs(rate));
    lines.push_back(text);
    std::string valves = "OPEN";
    for (Valve v : allValves)
        if (valveOpen(v)) valves += std::string(" ") + valveName(v);
    if (valves == "OPEN") valves = "ALL VALVES CLOSED";
    lines.push_back(valves);
    for (int m = 0; m < 3; ++m) {
        if (!settings_.meters[m].present) std::snprintf(text, sizeof text, "METER %d  (empty)", m + 1);
        else std::snprintf(text, sizeof text, "METER %d %10s L", m + 1, typableIndexText(index_[m]).c_str());
        lines.push_back(text);
    }
    return lines;
}

}  // namespace sim
