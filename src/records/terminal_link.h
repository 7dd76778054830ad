// The link to the hand-held terminal on COM2: the request "SDR" CR, the
// block answer ended by EOT kept in TEMP.TXT, and its reading into the import
// tables (bench.terminalImport), which the METERS DATA screen and the manual
// test take their data from.
#pragma once
#include "state/bench_state.h"

#include <cstdint>
#include <string_view>

constexpr const char* terminalAnswerFile = "TEMP.TXT";

// Kinds of block in TerminalImport::terminalBlock.
namespace terminalBlockKind {
constexpr std::uint8_t none = 0, meterData = 1, test = 2, readings = 3;
}

// How the last attempt of a transfer ended; each outcome holds the ones
// before it.
enum class Transfer {
    noTerminal,        // no DSR on the line (or no line: see terminalLineFault)
    noAnswer,          // the terminal was there, but no answer ended by EOT was read
    answerWithoutEnd,  // an answer ended by EOT was received and read, without its "#BLEND" line
    complete,          // the "#BLEND" line was read, as the last line of an answer whose first line is "#BL"
};

// One transfer, up to two attempts, on terminalPort at basePort (0x2F8) with
// the given interrupt line (0 = polled); the second attempt is made unless
// the first was complete. An answer that is not complete and not read is a
// failed attempt that leaves the tables as they were. A port that cannot be
// opened, or whose DSR cannot be read, fails the transfer with
// bench.terminalLineFault saying so. A TEMP.TXT that cannot be created,
// written or read back fails the transfer at once with the import tables as
// they were.
Transfer receiveFromTerminal(BenchState& bench, std::uint16_t basePort, std::uint8_t irqLine);
// After a transfer that found no terminal on the line at all (DSR off), and
// no fault of the port or the file said already: bench.terminalLineFault
// says so, for the error box to show above the advice to check the cable.
void nameAMissingTerminal(BenchState& bench, Transfer transfer);

// The reading rules on the text of TEMP.TXT, into tables that start empty.
// True when the "#BLEND" line was read.
bool readTerminalAnswer(std::string_view fileText, TerminalImport& tables);

// The box "COMMUNICATION ERROR" for 4 s, over whatever is on the screen.
void showCommunicationError(BenchState& bench);

// When the last transfer found a fault of the line itself (its port could
// not be opened, or has no DSR line), writes it on two lines of an error box
// from column 28 of the given line: the port, then the reason.
void writeTerminalLineFault(const BenchState& bench, int line);
