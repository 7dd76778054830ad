// The platform layer: what stands in for DOS, the BIOS and the PC's devices.
// The bench code calls the free functions below; behind them sit backends
// chosen at start-up (real devices or the simulated bench).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

struct WallClock {
    int year = 2000, month = 1, day = 1, dayOfWeek = 0;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    // The local time's distance from UTC when the clock knows it (the real
    // clock does: in the autumn hour of a daylight-saving change the same
    // local time comes twice, once at +2 h and once at +1 h).
    bool offsetKnown = false;
    long utcOffsetSeconds = 0;
};

// Shows the video memory somewhere (a terminal, or nowhere in tests).
struct ConsoleFrontEnd {
    virtual ~ConsoleFrontEnd() = default;
    virtual void present() = 0;           // bring the view up to date with the video memory
    virtual void suspend() {}             // hand the terminal to a child program
    virtual void resume() {}
    virtual void shutdown() {}            // restore the terminal for good
    // From the last handler of a fatal signal: gives the terminal its modes
    // back with async-signal-safe calls only.
    virtual void restoreInLastHandler() {}
    virtual void bell() {}
};

// The keyboard as the DOS byte stream: a plain key is its character, an
// extended key is 0 followed by its scan code.
struct KeyboardDevice {
    virtual ~KeyboardDevice() = default;
    virtual bool take(std::uint8_t& byte) = 0;  // one byte if one is waiting
    // Moves what the terminal already holds into the device's own queue, so
    // that a blocking wait does not keep waking on input nobody reads yet.
    virtual void pump() {}
};

// Something that changes with time on the virtual clock (the bench model,
// a key script, a serial line's bytes in flight).
struct TimeSource {
    virtual ~TimeSource() = default;
    virtual std::int64_t nextEventUs(std::int64_t nowUs) = 0;  // `never` when nothing is due
    virtual void advanceTo(std::int64_t us) = 0;
    // Paced against the wall clock, when a program waiting for input should
    // look again: by default at every event; a source whose events come in
    // bursts names the end of the burst (time still steps through each event).
    virtual std::int64_t nextWakeUs(std::int64_t nowUs) { return nextEventUs(nowUs); }
};

struct ClockBackend {
    virtual ~ClockBackend() = default;
    virtual std::int64_t nowUs() = 0;  // monotonic, from the start of the program
    // Blocks until targetUs; with wakeOnInput it may return earlier when input
    // (a key, a serial byte) may have arrived.
    virtual void waitUntil(std::int64_t targetUs, bool wakeOnInput) = 0;
    virtual WallClock wallClock() = 0;
    // While on, every wait ends at its own time on the wall clock (a tone
    // must sound for its whole length); clocks that always do ignore it.
    virtual void keepInStep(bool) {}
};

struct SpeakerBackend {
    virtual ~SpeakerBackend() = default;
    virtual void tone(int hz) = 0;
    virtual void off() = 0;
};

// What a line's DSR input says; unreadable on a line without modem-control
// signals (a pseudo-terminal, some USB adapters).
enum class ModemLine { on, off, unreadable };

// One serial line below the UART: 9600 8N1 by the settings the driver gives.
struct SerialDevice {
    virtual ~SerialDevice() = default;
    // The driver's openPort takes the line and closePort gives it back. A
    // line that is always there does nothing; a device that cannot be opened
    // throws RunTimeError ("open", its path).
    virtual void open() {}
    virtual void close() {}
    virtual std::string name() const { return {}; }  // the device path, for the operator
    // divisor of 115200 and the line control format byte (0x03 = 8N1).
    virtual void configure(std::uint16_t divisor, std::uint8_t format) = 0;
    // Polled reception: one byte or nothing; lineError when the byte came with
    // an overrun, parity, framing or break condition.
    virtual bool receive(std::uint8_t& byte, bool& lineError) = 0;
    virtual void transmit(std::uint8_t byte) = 0;
    // A whole command, queued for the line in order (a real line takes it in
    // one write instead of one per byte).
    virtual void transmitText(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) transmit(static_cast<std::uint8_t>(bytes[i]));
    }
    virtual ModemLine dsr() = 0;
    virtual void setRts(bool on) = 0;
    // Interrupt mode: every received byte is handed to the handler. A
    // simulated line hands each over as it arrives; a real line hands over
    // what has come whenever the program waits for input or finds the ring
    // empty (the kernel holds the bytes in between, as the UART's buffer
    // would). An empty handler returns the line to polled mode.
    virtual void setReceiveHandler(std::function<void(std::uint8_t)> handler) = 0;
    // Interrupt mode: the main line found the ring empty. A device that holds
    // bytes it has not handed over yet hands them over now.
    virtual void deliverArrivedBytes() {}
    // From the last handler of a fatal signal: sends the bytes with
    // async-signal-safe calls only (no allocation, no lock, no stdio).
    virtual void transmitInLastHandler(const char* bytes, std::size_t count) {
        (void)bytes;
        (void)count;
    }
};

struct PortIoDevice {
    virtual ~PortIoDevice() = default;
    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t value) = 0;
};

struct Platform {
    ConsoleFrontEnd* frontEnd = nullptr;
    KeyboardDevice* keyboard = nullptr;
    ClockBackend* clock = nullptr;
    SpeakerBackend* speaker = nullptr;
    SerialDevice* com1 = nullptr;  // 0x3F8
    SerialDevice* com2 = nullptr;  // 0x2F8
    PortIoDevice* ports = nullptr;
    std::string testsFolder = "TESTS";  // stands in for C:\TESTS\  .
    std::string reportDocument = "protocolo.xls";  // opened after TEMP.DCE is written
    std::string reportOpener = "/usr/bin/xdg-open";  // what opens it (an absolute path)
    // The wall clock of what is stored (the times of results in the
    // database): the real clock, even where a simulated bench runs the
    // program's clock on virtual time, faster or slower. Unset: the clock.
    ClockBackend* recordsClock = nullptr;
    bool simulatedBench = false;  // the bench model stands in for the devices
    // The hand-held terminal's line has no DSR wiring: the terminal counts as
    // connected whatever DSR says (an installation setting).
    bool terminalWithoutDsr = false;
};

Platform& current();
void install(const Platform& p);

// ---- keyboard ----
bool keyPressed();          // a poll: a poll that finds nothing idles one small step
bool keyWaiting();          // the same test without the step, for loops that something else paces
// Blocks until a key is waiting or maxMs have passed, in one wait that a key
// ends at once; true when a key is waiting.
bool waitForKey(double maxMs);
std::uint8_t readKey();     // blocks (without spinning) until a byte of the key stream is there
void dropWaitingKeys();     // reads and drops every waiting byte

// Text pasted into the terminal is typed as keys only while a screen takes
// text (a field is being edited); elsewhere a paste is dropped whole.
bool takesText();
class TakingText {  // for the life of one field editor
public:
    TakingText();
    ~TakingText();
    TakingText(const TakingText&) = delete;
    TakingText& operator=(const TakingText&) = delete;

private:
    bool before_;
};

// ---- clock ----
// Something the program does whenever it waits (a delay, a poll, a key
// wait): handing its live state to the results database's writer. It must
// return at once; none by default.
void setWaitCompanion(void (*companion)());
std::int64_t nowUs();
double nowMs();
void delayMs(long ms);
// A short wait that no input ends (the rest of a frame on a serial line).
void pauseUs(std::int64_t us);
void idle(long maxMs = 1);  // wait for input or time, at most maxMs
WallClock wallClock();
long timeOfDaySeconds();    // hours * 3600 + minutes * 60 + seconds
// The records' wall clock (local time), and its UTC time, "YYYY-MM-DDTHH:MM:SSZ".
WallClock recordsWallClock();
std::string recordsUtcStamp();
// The same for one reading of a wall clock: by its offset when it has one,
// else as the machine's local time.
std::string utcStampOf(const WallClock& w);
// Its seconds since 1970-01-01 UTC, the same way.
std::int64_t utcSecondsOf(const WallClock& w);
bool onSimulatedBench();

// ---- speaker ----
void sound(int hz);
void noSound();

// ---- serial and ports ----
SerialDevice* serialDevice(std::uint16_t basePort);  // 0x3F8 COM1, 0x2F8 COM2
std::uint8_t inb(std::uint16_t port);
void outb(std::uint16_t port, std::uint8_t value);

// ---- signals ----
// Every signal whose default would end the program ends it in order instead:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and the rest
// make the next wait throw SignalExit (every output off, terminal restored,
// exit code 128 + the signal). SIGPIPE and SIGXFSZ are ignored (the write
// fails instead), and so are SIGTSTP, SIGTTIN and SIGTTOU: a program stopped
// with a valve open would leave the bell draining through the meters.
// SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP and SIGSYS leave nothing
// to go on with: a last handler sends the all-off command on the module line
// and gives the terminal its modes back, with async-signal-safe calls only,
// and the program dies by the signal.
struct SignalExit {
    int signal;
};
void installSignalHandlers();
// The bytes the last handler sends on the line at basePort (0x3F8 or 0x2F8);
// at most 31 of them.
void setLastCommand(std::uint16_t basePort, const std::string& bytes);
void armLastHandler(const Platform& p);  // by install(): the devices it uses
int signalWakeFd();      // readable once a signal came (for blocking waits)
// From a signal handler of the terminal's own (a change of size): ends the
// blocking wait now, without counting as a signal that ends the program.
void wakeWaitsFromHandler();
void checkSignals();     // throws SignalExit when a signal came
bool signalPending();    // a signal came that checkSignals has not taken yet

// File descriptors that can wake a blocking wait on real time.
void addInputFd(int fd);
// A descriptor whose input is taken by a service of its own: a wait that it
// wakes calls the service, which reads what came, so that input nobody else
// reads (a late answer on a serial line) cannot keep every later wait from
// blocking.
void addInputService(int fd, std::function<void()> service);
void removeInputFd(int fd);
const std::vector<int>& inputFds();
// Calls the service of fd, if it has one; false when it has none.
bool serviceInput(int fd);

}  // namespace platform
