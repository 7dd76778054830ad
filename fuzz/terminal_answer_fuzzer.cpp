// The reading of a hand-held terminal answer (TEMP.TXT): any bytes are read
// within the import tables, no text holds a line end or a Ctrl-Z, and what
// follows a "#BLEND" line changes nothing.
#include "records/terminal_link.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class Table>
void checkTexts(const Table& table) {
    // One template serves tables of different lengths, since it needs only iteration and cells
    // with str().
    for (const auto& cell : table) {
        const std::string& s = cell.str();
        // Twenty characters pass and 21 abort; an empty text passes.
        if (s.size() > 20 || s.find_first_of("\r\n\x1a") != std::string::npos) std::abort();
    }
}

void checkTables(const TerminalImport& t) {
    checkTexts(t.terminalType);
    checkTexts(t.terminalModel);
    checkTexts(t.terminalManufacturer);
    checkTexts(t.terminalSerialNumber);
    checkTexts(t.terminalCustomer);
    checkTexts(t.terminalCyclicVolume);
    checkTexts(t.terminalMaxPressure);
    for (std::size_t m = 1; m <= 3; ++m) {
        checkTexts(t.terminalInitialText[m]);
        checkTexts(t.terminalFinalText[m]);
    }
    if (t.terminalBlock > terminalBlockKind::readings) std::abort();
}

// Compares the texts alone: terminalBlock is left out, so two readings that end in different
// blocks can still match.
bool sameTables(const TerminalImport& a, const TerminalImport& b) {
    return a.terminalType == b.terminalType && a.terminalModel == b.terminalModel &&
           a.terminalManufacturer == b.terminalManufacturer && a.terminalSerialNumber == b.terminalSerialNumber &&
           a.terminalCustomer == b.terminalCustomer && a.terminalCyclicVolume == b.terminalCyclicVolume &&
           a.terminalMaxPressure == b.terminalMaxPressure && a.terminalInitialText == b.terminalInitialText &&
           a.terminalFinalText == b.terminalFinalText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built with the length, so zero bytes inside the input are kept.
    const std::string text(reinterpret_cast<const char*>(data), size);
    TerminalImport t;
    const bool complete = readTerminalAnswer(text, t);
    // Runs whatever complete says, so a broken-off answer must leave the tables within bounds too.
    checkTables(t);
    if (text.find('\x1a') == std::string::npos && text.find('\x04') == std::string::npos) {
        TerminalImport ended;
        // The leading line break ends an unfinished last line: "AB" becomes the line "AB", then
        // "#BLEND" on its own.
        const bool endedComplete = readTerminalAnswer(text + "\r\n#BLEND\r\n#CT\r\nafter\r\n", ended);
        // The second reading must be complete even if the first was not; the tables are compared
        // only when both were.
        if (!endedComplete || (complete && !sameTables(t, ended))) std::abort();
    }
    return 0;
}
