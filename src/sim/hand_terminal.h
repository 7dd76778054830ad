// The hand-held terminal on COM2 as a byte-level device. DSR is on while it
// is connected; the request "SDR" CR makes it send its block answer: "#BL",
// three meter data blocks ("#CT", type, model, manufacturer, serial number,
// customer, cyclic volume, maximum pressure, "#CTEND"), three tests ("#EN",
// for each meter "#CE", initial reading, final reading, "#CEEND", then
// "#ENEND"), "#BLEND", every line ended by CR LF, then EOT (4). A new request
// starts the answer again (the rest of an earlier one is not sent), and a
// terminal disconnected mid-answer sends nothing more.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace sim {

class BenchModel;

class HandTerminal {
public:
    explicit HandTerminal(BenchModel& bench) : bench_(bench) {}
    // A byte from the program; returns true when it completed a request.
    bool feed(std::uint8_t byte);
    // The whole answer text, EOT included (the settings' terminalAnswer when
    // one is set).
    std::string answer() const;

private:
    BenchModel& bench_;
    std::string recent_;
};

}  // namespace sim
