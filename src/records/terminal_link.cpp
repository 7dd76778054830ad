#include "records/terminal_link.h"

#include "hardware/deadlines.h"
#include "hardware/serial_driver.h"
#include "platform/bench_folder.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/runtime_error.h"
#include "screen/screen_kit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace platform;

namespace {

constexpr std::uint8_t eot = 4;
constexpr std::uint8_t ctrlZ = 26;
constexpr std::int32_t byteTimeoutMs = 1000;
constexpr int attempts = 2;
constexpr std::size_t longestLine = 255;
// The full answer for three meters and three tests is under 1 KB. A line that
// keeps sending without ever pausing or ending (a wrong device on the port,
// a stuck terminal) would otherwise hold the operator in the transfer for
// good: past this many bytes the attempt fails as a time-out does.
constexpr std::size_t longestAnswer = 16384;

enum class Reception { answer, timedOut, fileFailed };

// The line is silent: block until a byte may have come or the deadline passes.
void waitForByte(Deadline deadline) {
    const double remainingMs = deadline - nowMs();
    idle(std::max(1L, static_cast<long>(std::ceil(remainingMs))));
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// TEMP.TXT could not be created, written or read: the box names the file and
// the system's reason (errno of the call that failed).
Reception fileFault(BenchState& bench, const std::string& what) {
    bench.terminalLineFault = what + terminalAnswerFile;
    bench.terminalLineFaultReason = upperCase(std::strerror(errno)).substr(0, 27);
    bench.terminalFileFault = true;
    return Reception::fileFailed;
}

// TEMP.TXT open for one step; closed on the way out of a wait that ends the
// program (a signal) too.
struct AnswerFile {
    std::FILE* file;
    // Written as a new file renamed into place, read without following a
    // link: a link planted at the name is never written or read through.
    explicit AnswerFile(bool forWriting)
        : file(forWriting ? platform::createStreamInPlace(terminalAnswerFile)
                          : platform::openStreamForReading(terminalAnswerFile)) {}
    ~AnswerFile() {
        if (file) std::fclose(file);
    }
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;
    bool close() {
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        return closed;
    }
};

// Steps 4 to 7 of an attempt: TEMP.TXT emptied, the request sent, every byte
// of the answer written to the file as it comes, up to the EOT or a second
// of silence.
Reception receiveAnswer(BenchState& bench, SerialPort& port) {
    AnswerFile out(true);
    if (!out.file) return fileFault(bench, "CANNOT CREATE ");
    flushPort(port);
    sendText(port, "SDR\r");

    Deadline deadline;
    setDeadline(deadline, byteTimeoutMs);
    std::size_t received = 0;
    bool endSeen = false, writeFailed = false;
    while (!endSeen && received < longestAnswer) {
        if (const std::optional<std::uint8_t> byte = readByte(port)) {
            const std::uint8_t b = *byte;
            if (std::fputc(b, out.file) == EOF) {
                writeFailed = true;
                break;
            }
            ++received;
            endSeen = b == eot;
            setDeadline(deadline, byteTimeoutMs);
            continue;
        }
        if (deadlineExpired(deadline)) break;
        waitForByte(deadline);
    }
    const bool closed = out.close();
    if (writeFailed || !closed) return fileFault(bench, "CANNOT WRITE ");
    return endSeen ? Reception::answer : Reception::timedOut;
}

// The whole of TEMP.TXT; false when it cannot be opened or read.
bool readAnswerFile(std::string& text) {
    AnswerFile in(false);
    if (!in.file) return false;
    text.clear();
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.file)) > 0) {
        text.append(chunk, n);
        if (text.size() > longestAnswer) break;
    }
    const bool failed = std::ferror(in.file) != 0;
    return in.close() && !failed;
}

// A line of the error box holds 27 characters: a longer device path keeps
// its end, where the port's own name is.
constexpr std::size_t faultLineWidth = 27;
std::string fitFaultLine(const std::string& text) {
    if (text.size() <= faultLineWidth) return text;
    return ".." + text.substr(text.size() - (faultLineWidth - 2));
}

// Whether the terminal is there, by DSR; a line that cannot tell DSR (no
// modem-control signals) counts as no terminal, unless the installation
// says its adapter has no DSR wiring.
bool terminalOnLine(BenchState& bench, SerialPort& port) {
    if (current().terminalWithoutDsr) return true;
    const ModemLine dsr = readDsr(port);
    if (dsr == ModemLine::unreadable) {
        platform::SerialDevice* device = serialDevice(port.basePort);
        bench.terminalLineFault = fitFaultLine("PORT " + (device ? device->name() : std::string("COM2")));
        bench.terminalLineFaultReason = "HAS NO DSR LINE";
    }
    return dsr == ModemLine::on;
}

bool startsWith(std::string_view line, std::string_view marker) { return line.substr(0, marker.size()) == marker; }

// Line 1..7 of meter data block m.
CountedString<20>& meterDataField(TerminalImport& t, int line, int m) {
    switch (line) {
    case 1: return t.terminalType[m];
    case 2: return t.terminalModel[m];
    case 3: return t.terminalManufacturer[m];
    case 4: return t.terminalSerialNumber[m];
    case 5: return t.terminalCustomer[m];
    case 6: return t.terminalCyclicVolume[m];
    default: return t.terminalMaxPressure[m];
    }
}

// Whether TEMP.TXT holds one whole answer: its first line the start marker
// "#BL", its last line (before the EOT, or a Ctrl-Z) the end "#BLEND". The
// rest of an earlier answer that the terminal goes on sending after a
// time-out reaches "#BLEND" too, but holds the later blocks in the places of
// the first ones; neither it nor an answer with lines after its end counts.
bool wholeAnswer(std::string_view text) {
    if (!startsWith(text, "#BL")) return false;
    std::size_t end = std::min(text.find(static_cast<char>(ctrlZ)), text.size());
    if (end > 0 && static_cast<std::uint8_t>(text[end - 1]) == eot) --end;
    if (end > 0 && text[end - 1] == '\n') --end;
    if (end > 0 && text[end - 1] == '\r') --end;
    const std::size_t lastEnd = text.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    const std::size_t start = lastEnd == std::string_view::npos || lastEnd >= end ? 0 : lastEnd + 1;
    return startsWith(text.substr(start, end - start), "#BLEND");
}

}  // namespace

bool readTerminalAnswer(std::string_view text, TerminalImport& t) {
    // A Ctrl-Z ends the file. The EOT that closed the answer is its end mark,
    // not a line of data (read as one it would land in a block left open by
    // an answer without its end markers).
    std::size_t end = std::min(text.find(static_cast<char>(ctrlZ)), text.size());
    if (end == text.size() && end > 0 && static_cast<std::uint8_t>(text[end - 1]) == eot) --end;

    int m = 0, test = 0, dataLine = 0;
    t.terminalBlock = terminalBlockKind::none;
    std::size_t pos = 0;
    while (pos < end) {
        // A line ends at its CR (an LF after it belongs to the same end), or
        // at a lone LF; a longer line than 255 characters gives its first 255.
        std::size_t stop = pos;
        while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
        const std::string_view line = text.substr(pos, std::min(stop - pos, longestLine));
        pos = stop;
        if (pos < end && text[pos] == '\r') ++pos;
        if (pos < end && text[pos] == '\n') ++pos;

        if (startsWith(line, "#BL")) {
            if (startsWith(line, "#BLEND")) return true;
        } else if (startsWith(line, "#CT")) {
            if (startsWith(line, "#CTEND")) {
                t.terminalBlock = terminalBlockKind::none;
            } else {
                ++m;
                dataLine = 0;
                t.terminalBlock = terminalBlockKind::meterData;
            }
        } else if (startsWith(line, "#EN")) {
            if (startsWith(line, "#ENEND")) {
                t.terminalBlock = terminalBlockKind::none;
            } else {
                m = 0;
                ++test;
                t.terminalBlock = terminalBlockKind::test;
            }
        } else if (startsWith(line, "#CE")) {
            if (startsWith(line, "#CEEND")) {
                t.terminalBlock = terminalBlockKind::none;
            } else {
                ++m;
                dataLine = 0;
                t.terminalBlock = terminalBlockKind::readings;
            }
        } else if (t.terminalBlock == terminalBlockKind::meterData) {
            // The tables hold meters 1..3 and tests 1..3: a fourth meter data
            // block, a fourth test or readings block, and a readings block
            // before the first test are read past, their lines dropped.
            ++dataLine;
            if (m <= 3 && dataLine <= 7) meterDataField(t, dataLine, m) = line;
        } else if (t.terminalBlock == terminalBlockKind::readings) {
            ++dataLine;
            if (m <= 3 && test >= 1 && test <= 3) {
                if (dataLine == 1) t.terminalInitialText[m][test] = line;
                if (dataLine == 2) t.terminalFinalText[m][test] = line;
            }
        }
    }
    return false;
}

Transfer receiveFromTerminal(BenchState& bench, std::uint16_t basePort, std::uint8_t irqLine) {
    SerialPort& port = bench.terminalPort;
    bench.terminalLineFault.clear();
    bench.terminalLineFaultReason.clear();
    bench.terminalFileFault = false;
    Transfer transfer = Transfer::noTerminal;
    try {
        openPort(port, basePort, 9600, noParity, false, irqLine);
    } catch (const RunTimeError& error) {
        // The terminal's port is opened for the transfer alone: one that is
        // missing or named wrongly fails this transfer, and the error box
        // names it, instead of ending the program with the results of the
        // series held only in memory.
        bench.terminalLineFault = fitFaultLine("CANNOT OPEN " + error.file);
        bench.terminalLineFaultReason = upperCase(std::strerror(error.code)).substr(0, faultLineWidth);
        return transfer;
    }
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        transfer = Transfer::noTerminal;
        if (!terminalOnLine(bench, port)) break;
        transfer = Transfer::noAnswer;
        const Reception reception = receiveAnswer(bench, port);
        // A TEMP.TXT that cannot be created or written fails the transfer
        // instead of ending the program: the results of the series held only
        // in memory would go with it. The operator gets the communication
        // error box; a second attempt would meet the same disk.
        if (reception == Reception::fileFailed) break;
        if (reception == Reception::timedOut) continue;
        std::string text;
        if (!readAnswerFile(text)) {
            fileFault(bench, "CANNOT READ ");
            break;
        }
        TerminalImport received;
        const bool endRead = readTerminalAnswer(text, received);
        // An answer that does not start with its first block marker, or
        // reads "#BLEND" before its last line, is a failed attempt: the
        // tables stay as they were, and the fields of the screen with them.
        if (!startsWith(text, "#BL") || (endRead && !wholeAnswer(text))) continue;
        bench.terminalImport = received;
        transfer = endRead ? Transfer::complete : Transfer::answerWithoutEnd;
        if (transfer == Transfer::complete) break;
    }
    closePort(port);
    return transfer;
}

void showCommunicationError(BenchState& bench) {
    saveScreen(bench.savedScreen2);
    drawBox(25, 10, 55, 15, magenta, cyan);
    fullScreenWindow();
    textBackground(cyan);
    textColor(white);
    if (bench.terminalFileFault) {
        // Nothing the terminal or its cable can mend: the file and the
        // system's reason, and that the transfer did not take place.
        writeAt(28, 11, bench.terminalLineFault);
        textColor(yellow);
        writeAt(28, 12, bench.terminalLineFaultReason);
        writeAt(28, 14, "  NOTHING WAS TRANSFERRED");
        writeAt(28, 15, "   CHECK THE BENCH DISK  ");
    } else {
        writeAt(28, 11, "   COMMUNICATION ERROR");
        writeTerminalLineFault(bench, 12);
        textColor(yellow);
        writeAt(28, 14, " CHECK HAND HELD TERMINAL");
        writeAt(28, 15, "       CONNECTIONS       ");
    }
    beep(800, 50);
    textColor(white);
    delayMs(4000);
    restoreScreen(bench.savedScreen2);
}

void nameAMissingTerminal(BenchState& bench, Transfer transfer) {
    if (transfer != Transfer::noTerminal || !bench.terminalLineFault.empty() || bench.terminalFileFault) return;
    bench.terminalLineFault = "NO TERMINAL CONNECTED:";
    bench.terminalLineFaultReason = "ITS DSR LINE IS OFF";
}

void writeTerminalLineFault(const BenchState& bench, int line) {
    if (bench.terminalLineFault.empty()) return;
    writeInColours(28, line, white, cyan, bench.terminalLineFault);
    writeInColours(28, line + 1, yellow, cyan, bench.terminalLineFaultReason);
}
