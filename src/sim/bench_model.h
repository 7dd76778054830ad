// The simulated bench: the bell prover with its valves, flow lines and
// meters, the counter board behind the port I/O, the remote I/O modules on
// the module line (COM1) and the hand-held terminal on the terminal line
// (COM2). It is advanced by whichever clock runs the program: register it as
// a time source of the virtual clock (it steps its own lines); it reports the
// next byte due on either line as its next event.
//
// Physics, all exact between events (flows are constant while the valves
// stay as they are):
// - The bell: litres delivered from its zero mark (negative above it). Its
//   encoder gives counts(litres) (BellScale); the bell counter reads
//   8388608 + floor(counts) + offset. V1 with V7 fill it (unless the fan
//   breaker tripped) up to the full position; V6 lets air out, not through
//   the meters; V2 with V3, V4 or V5 delivers each open line's flow through
//   the meters; V2 alone lets the leak through the meters (seat leakage of
//   the closed line valves). The bell stops at the bottom of its travel.
// - The meters in series: meter m sees the bell's gas at the bell's absolute
//   pressure less the losses of the meters ahead, at the temperature
//   inlet + m * (outlet - inlet) / 3, converted by the ideal gas law; it
//   registers that volume times (1 + error / 100) in its index and pulses
//   once per cyclic volume / marks. At each pulse its counter channel takes
//   the bell count of the bell position at that instant.
// - Counter board (ports 0x200..0x21A): 24-bit reads, meter channels, bell
//   counter, flow counter (consecutive 4 s gates over a track of
//   counts(500) / 500 edges per litre of bell travel; the counter holds the
//   edges crossed in the last whole gate, whatever the flow was in it, so a
//   gate that began before a line opened holds part of a gate without flow;
//   each edge is counted once, the part of an edge left at a gate's end
//   counts in the next one, and the program's c * lpp / 4 * 3600 gives the
//   true l/h on average even where a gate holds few edges, 40 l/h about
//   44.5), calibration latch (after 2 is written to 0x214 it holds the
//   bell count of the last 50-litre mark passed, loaded with the zero mark's
//   8388608 at arming), zero mark (bit 3 of 0x20E while the bell is at or
//   past its zero mark). The zero adjustment: once 10 has been written to
//   0x213, 0x214 and 0x215, the next passage of the zero mark loads the bell
//   counter so that it reads exactly 8388608 there. Reset pulses (7 then 0)
//   on 0x207 clear the meter channels, on 0x217 the flow counter.
// - Status inputs: bits 4..6 are the meters' pressure switches. A switch
//   latches when its meter's loss passes meter.highLoss while V2 is open and
//   stays set, whatever the flow does after, until V2 closes.
#pragma once
#include "platform/platform.h"
#include "sim/bell_scale.h"
#include "sim/hand_terminal.h"
#include "sim/module_responder.h"
#include "sim/sim_serial_line.h"
#include "sim/sim_settings.h"
#include "wiring/bench_wiring.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

struct SimEvent {
    std::int64_t us;
    std::string text;
};

class BenchModel : public platform::TimeSource, public platform::PortIoDevice {
public:
    explicit BenchModel(const SimSettings& settings = SimSettings());
    ~BenchModel() override;
    BenchModel(const BenchModel&) = delete;
    BenchModel& operator=(const BenchModel&) = delete;

    // Live settings: flows, errors and faults may be changed at any time.
    SimSettings& settings() { return settings_; }
    const SimSettings& settings() const { return settings_; }

    SimSerialLine& moduleLine() { return moduleLine_; }
    SimSerialLine& terminalLine() { return terminalLine_; }
    const HandTerminal& terminal() const { return terminal_; }

    // platform::TimeSource
    std::int64_t nextEventUs(std::int64_t nowUs) override;
    void advanceTo(std::int64_t us) override;
    std::int64_t nextWakeUs(std::int64_t nowUs) override;
    // platform::PortIoDevice: the counter board
    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;

    // What the modules read and switch.
    std::uint8_t statusByte() const;
    std::string analogText(int channel);   // seven characters, noise included
    double analogRaw(int channel);         // the raw reading, noise included
    void setOutput(Valve valve, bool on);
    void allOutputsOff();

    // Puts the bell at a level at once (a test's shortcut: no pulses, no
    // marks passed); the bell counter follows the new position.
    void setBellLevel(double litres);

    // The truth, for tests and the operator's view.
    std::int64_t nowUs() const { return nowUs_; }
    double bellLitres() const { return litres_; }
    bool valveOpen(Valve v) const { return outputs_[moduleOutput(v)]; }
    std::uint32_t bellCount() const { return countAt(litres_); }
    std::uint32_t countAt(double litres) const;
    std::uint32_t meterChannel(int m) const { return channel_[m - 1]; }
    std::uint32_t calibrationLatch() const { return latch_; }
    std::uint32_t flowCount() const { return flowCount_; }
    long meterPulses(int m) const { return pulses_[m - 1]; }
    double meterIndex(int m) const { return index_[m - 1]; }
    double meterFlow() const;               // l/h through the meters (bell conditions)
    double bellRate() const;                // l/h of the bell's movement (+ = going down)
    double pressureLoss(int m) const;       // mbar
    double bellAbsolutePressure() const;
    double meterAbsolutePressure(int m) const;
    double meterTemperature(int m) const;
    // Volume at meter m per litre of bell volume (gas law only, no meter error).
    double gasFactor(int m) const;
    const BellScale& scale() const { return scale_; }
    bool zeroMarkSet() const { return litres_ >= 0; }

    // Event log: valve changes, bell levels, pulses, board writes, faults.
    const std::vector<SimEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    void logEvent(const std::string& text);
    // Whether a logged event contains the text.
    bool logged(const std::string& text) const;

    // What an operator standing at the bench sees: a few lines of at most 28
    // characters (bell level, valves, flow, each meter's index).
    std::vector<std::string> operatorView() const;

    // Index of meter m (1..3) at the start (final false) or end of the latest
    // run of test t (1..3, lines V3..V5); the current index when there was none.
    double runIndex(int m, int t, bool final) const;
    // An index as the meter's drum shows it (to 0.01 L, rounded down).
    static std::string indexText(double litres);
    // The index as the operator reads it off the drum to type it into a
    // readings field of 6 characters: 2 decimals below 1000 L, 1 below
    // 10000 L, whole litres above (rounded down, as the drum shows it).
    static std::string typableIndexText(double litres);
    static std::string numberText(double value, int decimals);

private:
    void physicsTo(std::int64_t us);
    void logEventAt(std::int64_t us, const std::string& text);
    double flowBehindV2() const;  // the open lines' flows, or the leak when none is open
    double fillFlow() const;      // what the fan brings with V1 and V7 open
    double gasFactorAt(int m, double through) const;
    void step(std::int64_t toUs);
    void afterOutputsChanged();
    void latchPressureSwitches();
    double flowEdges(double litres) const;  // the flow counter's track edges up to a bell level
    void peerModuleByte(std::uint8_t byte, std::int64_t atUs);
    static void lastModuleBytes(void* model, const char* bytes, std::size_t count);
    void peerTerminalByte(std::uint8_t byte, std::int64_t atUs);
    double noise(double amplitude);
    double normalNoise(double standardDeviation);
    std::uint32_t markCount(double litres) const;

    SimSettings settings_;
    BellScale scale_;
    SimSerialLine moduleLine_, terminalLine_;
    ModuleResponder modules_;
    HandTerminal terminal_;
    std::int64_t nowUs_ = 0;
    double litres_ = 0;
    long offset_ = 0;
    std::array<bool, 8> outputs_{};
    std::array<double, 3> index_{};
    std::array<long, 3> pulses_{};
    std::array<double, 3> pulseVolume_{}, nextPulse_{};  // next pulse at nextPulse_ * pulseVolume_ registered
    std::array<std::uint32_t, 3> channel_{};
    std::uint32_t latch_ = static_cast<std::uint32_t>(counterZero);
    bool latchArmed_ = false, zeroArmed_ = false;
    std::uint32_t flowCount_ = 0;
    std::int64_t gateStartUs_ = 0;
    double gateStartLitres_ = 0;
    std::array<std::uint8_t, 0x20> boardWrites_{};
    std::array<bool, 3> highLatched_{};  // the meters' pressure switches
    std::array<bool, 3> runActive_{}, runSeen_{};
    std::array<std::array<double, 3>, 3> runStart_{}, runEnd_{};  // [test][meter]
    std::uint64_t random_ = 0;
    std::array<double, 3> runErrorOffset_{};  // the error of the current run off meterN.error, percent
    std::vector<SimEvent> events_;
    std::FILE* trace_ = nullptr;
};

}  // namespace sim
