/*
 * Recognises the terminal's request in the bytes fed to it and builds the whole block answer as
 * one string. feed() only reports that a request is complete; the text comes from answer(), which
 * reads the bench at the time of the call.
 */
#include "sim/hand_terminal.h"

#include "sim/bench_model.h"

namespace sim {

bool HandTerminal::feed(std::uint8_t byte) {
    recent_.push_back(static_cast<char>(byte));
    // Only the last four bytes count, so a request is found after any stray bytes: "xxSDR" and CR
    // still ends as "SDR" CR.
    if (recent_.size() > 4) recent_.erase(0, recent_.size() - 4);
    return recent_ == "SDR\r";
}

std::string HandTerminal::answer() const {
    const SimSettings& s = bench_.settings();
    if (!s.terminalAnswer.empty()) return s.terminalAnswer;
    std::string text;
    auto line = [&text](const std::string& l) { text += l + "\r\n"; };
    line("#BL");
    for (int m = 0; m < 3; ++m) {
        const SimMeter& meter = s.meters[m];
        line("#CT");
        line(meter.type);
        line(meter.model);
        line(meter.maker);
        line(meter.serial);
        line(meter.customer);
        // A whole volume passes 0 to numberText, any other passes 2: 2.0 equals its cast to long,
        // 1.2 does not.
        line(bench_.numberText(meter.cyclicLitres, meter.cyclicLitres == static_cast<long>(meter.cyclicLitres) ? 0 : 2));
        line(meter.maxPressure);
        line("#CTEND");
    }
    for (int t = 0; t < 3; ++t) {
        line("#EN");
        for (int m = 0; m < 3; ++m) {
            const SimMeter& meter = s.meters[m];
            line("#CE");
            // A reading set for this meter and test replaces the bench's own, initial and final
            // independently; runIndex counts both from 1.
            line(meter.terminalInitial[t].empty() ? bench_.indexText(bench_.runIndex(m + 1, t + 1, false))
                                                  : meter.terminalInitial[t]);
            line(meter.terminalFinal[t].empty() ? bench_.indexText(bench_.runIndex(m + 1, t + 1, true))
                                                : meter.terminalFinal[t]);
            line("#CEEND");
        }
        line("#ENEND");
    }
    line("#BLEND");
    text.push_back('\x04');
    return text;
}

}  // namespace sim
