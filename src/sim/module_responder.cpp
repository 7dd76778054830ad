/*
 * Collects command bytes up to the carriage return, carries the command out on the bench and
 * returns the answer, altered by the fault set for the addressed module. feed() does the framing,
 * the delay and the faults, and answerFor() the commands themselves. The delay belongs to the
 * latest command, so it has to be read before the next one is fed.
 */
#include "sim/module_responder.h"

#include "sim/bench_model.h"

#include <cstdio>

namespace sim {

std::string ModuleResponder::answerFor(const std::string& c) {
    if (c == "$026") {
        char text[16];
        std::snprintf(text, sizeof text, "!00%02X00\r", static_cast<unsigned>(bench_.statusByte()));
        return text;
    }
    if (c.size() == 4 && c.compare(0, 3, "#01") == 0 && c[3] >= '0' && c[3] <= '7')
        return ">" + bench_.analogText(c[3] - '0') + "\r";
    if (c == "#020000") {
        bench_.allOutputsOff();
        return ">\r";
    }
    if (c.size() == 7 && c.compare(0, 4, "#021") == 0 && c[4] >= '0' && c[4] <= '7' && c[5] == '0' &&
        (c[6] == '0' || c[6] == '1')) {
        // "#021201" switches allValves[2] on: the digit after "#021" is the output, the last one
        // the state.
        bench_.setOutput(allValves[c[4] - '0'], c[6] == '1');
        return ">\r";
    }
    return {};
}

std::string ModuleResponder::feed(std::uint8_t byte) {
    if (byte == '$' || byte == '#') pending_.clear();  // a command starts
    if (byte != '\r') {
        // Longer input is cut at 32 characters, which is more than any known command has, so it
        // gets no answer.
        if (pending_.size() < 32) pending_.push_back(static_cast<char>(byte));
        return {};
    }
    const std::string command = pending_;
    pending_.clear();
    const SimSettings& s = bench_.settings();
    ModuleFault fault = ModuleFault::none;
    if (command.compare(0, 3, "#01") == 0) fault = s.module01Fault;
    else if (command.compare(0, 3, "#02") == 0 || command.compare(0, 3, "$02") == 0) fault = s.module02Fault;
    delayUs_ = static_cast<std::int64_t>(s.turnaroundMs * 1000);
    if (fault == ModuleFault::silent) {
        if (command.compare(0, 1, "#") == 0 || command.compare(0, 1, "$") == 0)
            bench_.logEvent("module silent to " + command);
        return {};
    }
    // The command takes effect here, so outputs switch even when the answer is then garbled or
    // late; a silent module has returned above and switches nothing.
    std::string answer = answerFor(command);
    if (answer.empty()) return {};
    switch (fault) {
    case ModuleFault::garbage: {
        // Characters that never make a frame: no start character, no CR.
        std::string junk;
        for (int i = 0; i < 6; ++i) {
            // The state carries on from answer to answer and starts from a constant, so the same
            // commands give the same junk in each run.
            noiseState_ = noiseState_ * 1103515245u + 12345u;
            junk.push_back(static_cast<char>('A' + (noiseState_ >> 16) % 26));
        }
        answer = "?" + junk;
        break;
    }
    case ModuleFault::late: delayUs_ = static_cast<std::int64_t>(s.lateMs * 1000); break;
    // The length 3 is needed: without it the string would end at the zero byte.
    case ModuleFault::noise: answer = std::string("\xFF\x00~", 3) + answer; break;
    default: break;
    }
    return answer;
}

}  // namespace sim
