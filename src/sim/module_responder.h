// The remote I/O modules 01 and 02 as a byte-level device.
//
// Feed it the bytes the program sends, one at a time; when a byte ends a
// command (a carriage return) feed() returns the module's complete answer
// (empty when there is none: unknown command, silent module), and
// answerDelayUs() tells after what turnaround the first answer byte starts.
// Put the answer on the line at 9600-baud pace after that delay. A
// BenchModel (bench_model.h) is the state the modules read and switch; a test
// of the serial driver over a pseudo-terminal can use one on its own:
//
//     sim::BenchModel bench;                       // defaults
//     sim::ModuleResponder modules(bench);
//     for (char c : bytesFromPty) {
//         std::string answer = modules.feed(static_cast<std::uint8_t>(c));
//         if (!answer.empty()) writeAfter(modules.answerDelayUs(), answer);
//     }
//
// Commands and answers (CR = carriage return):
//   "$026" CR            -> "!00" + two hex digits of the status byte + "00" CR
//   "#01c" CR, c = 0..7  -> ">" + seven characters (e.g. "+1.2345") CR
//   "#020000" CR         -> all outputs off, ">" CR
//   "#021n01" CR / "#021n00" CR, n = 0..7 -> output n (valve V(n+1)) on/off, ">" CR
// Anything else gets no answer. Bytes before the command's "$" or "#" are
// ignored. The faults of SimSettings (fault.module01/02) apply.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

class BenchModel;

class ModuleResponder {
public:
    explicit ModuleResponder(BenchModel& bench) : bench_(bench) {}
    std::string feed(std::uint8_t byte);
    std::int64_t answerDelayUs() const { return delayUs_; }
    // The answer to one command text (without its carriage return), faults
    // not applied; empty when the command is unknown.
    std::string answerFor(const std::string& command);

private:
    BenchModel& bench_;
    std::string pending_;
    std::int64_t delayUs_ = 3000;
    unsigned noiseState_ = 12345;
};

}  // namespace sim
