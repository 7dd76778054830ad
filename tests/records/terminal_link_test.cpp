// The hand-held terminal link against the simulated terminal on the virtual
// clock: the request, TEMP.TXT, the two attempts and their deadline, the
// reading rules into the import tables, and the communication error box.
#include "records/terminal_link.h"

#include "screen/screen_kit.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Equality is declared so that EXPECT_EQ can compare the three facts in one step, and the stream
// operator below prints them by name when they differ. Values are written in the order complete,
// received, present: {false, true, true} is an answer that was read although the transfer did not
// complete.
struct Flags {
    bool complete = false, received = false, present = false;
    bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Flags& f) {
    return os << "complete " << f.complete << ", received " << f.received << ", present " << f.present;
}

// Tables filled with texts no answer holds, to see what a transfer replaced.
TerminalImport markedTables() {
    // Meters and tests are counted from 1 here, as in the tables. The model, manufacturer,
    // customer and cyclic volume stay at their defaults, so a test that looks for leftovers has to
    // look at the type, serial number, pressure or readings.
    TerminalImport t;
    for (int m = 1; m <= 3; ++m) {
        t.terminalType[m] = "old type";
        t.terminalSerialNumber[m] = "old serial";
        t.terminalMaxPressure[m] = "old pressure";
        for (int test = 1; test <= 3; ++test) {
            t.terminalInitialText[m][test] = "old initial";
            t.terminalFinalText[m][test] = "old final";
        }
    }
    return t;
}

// Compares the nine text tables and leaves out terminalBlock, so two imports count as the same
// even when reading stopped inside a block in one of them.
bool sameTables(const TerminalImport& a, const TerminalImport& b) {
    return a.terminalType == b.terminalType && a.terminalModel == b.terminalModel &&
           a.terminalManufacturer == b.terminalManufacturer && a.terminalSerialNumber == b.terminalSerialNumber &&
           a.terminalCustomer == b.terminalCustomer && a.terminalCyclicVolume == b.terminalCyclicVolume &&
           a.terminalMaxPressure == b.terminalMaxPressure && a.terminalInitialText == b.terminalInitialText &&
           a.terminalFinalText == b.terminalFinalText;
}

std::string fileText(const std::string& name) {
    const FileBytes b = readBytes(name);
    return std::string(b.begin(), b.end());
}

// Answer lines ended by CR LF, then EOT.
std::string answerOf(const std::vector<std::string>& lines) {
    // An empty list gives the EOT alone; the EOT has no line end after it.
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text + '\x04';
}

struct TerminalLink : ::testing::Test {
    BenchFolder folder;
    std::unique_ptr<SimBench> sim;
    std::unique_ptr<BenchState> benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    // The new bench is built before the assignment destroys the old one. Loops that start a bench
    // per pass therefore reset sim first, so that two benches do not exist at once.
    void start(const sim::SimSettings& s = sim::SimSettings()) { sim = std::make_unique<SimBench>(s, 600); }
    ~TerminalLink() override { portByIrqLine[3] = nullptr; }

    // The outcome as the three facts it holds: complete, an answer received
    // and read, the terminal on the line.
    Flags transfer(std::uint8_t irqLine = 3) {
        const Transfer t = receiveFromTerminal(bench, 0x2F8, irqLine);
        // The comparisons rest on the order of the Transfer values: noAnswer lies below
        // answerWithoutEnd, and complete has to lie above both. A value below noAnswer gives three
        // times false. A new outcome put in the wrong place would change these facts without a
        // compile error.
        return Flags{t == Transfer::complete, t >= Transfer::answerWithoutEnd, t >= Transfer::noAnswer};
    }
    // Holds what the program has sent since this simulation was built, so a transfer with two
    // attempts shows as "SDR\rSDR\r". A test that expects exact requests needs a fresh start().
    std::string sent() { return sim->model.terminalLine().sentByProgram(); }
};

TEST_F(TerminalLink, FullAnswerFillsEveryTableInInterruptAndPolledMode) {
    for (std::uint8_t irq : {std::uint8_t{3}, std::uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(irq));
        sim::SimSettings s;
        // The settings count from 0 and the tables from 1, so meters[1] and terminalInitial[2]
        // come back as terminalInitialText[2][3]. The two leading blanks must survive the reading.
        s.meters[1].terminalInitial[2] = "  7.25";  // meter 2, test 3
        start(s);
        // Old texts in the tables make a field that the answer failed to replace visible as "old
        // ..." instead of blank.
        bench.terminalImport = markedTables();
        writeBytes("TEMP.TXT", FileBytes(3000, 'x'));  // an older, longer answer is replaced
        const double t0 = sim->seconds();

        EXPECT_EQ(transfer(irq), (Flags{true, true, true}));
        EXPECT_EQ(sent(), "SDR\r");
        const std::string answer = sim->model.terminal().answer();
        EXPECT_EQ(fileText("TEMP.TXT"), answer);
        EXPECT_EQ(fileText("TEMP.TXT").back(), '\x04') << "the EOT is the last byte of TEMP.TXT";
        // 20 ms turnaround, then every byte at line pace; nothing waited after the EOT.
        const double lineSeconds = 0.020 + static_cast<double>(answer.size() + 4) * 0.001042;
        // The 4 added to the answer's size is the request, "SDR" and CR. An answer of 1000 bytes
        // would give 0.020 + 1004 * 0.001042 = 1.066 s. The 3 ms of tolerance is far below the one
        // second a missing byte is waited for, so a wait after the EOT would fail here.
        EXPECT_NEAR(sim->seconds() - t0, lineSeconds, 0.003);

        const TerminalImport& t = bench.terminalImport;
        // The empty first entry lets index[m] be used with meters counted from 1. A meter has the
        // same reading in all its tests, initial and final, except the one initial reading set
        // above.
        const char* index[4] = {"", "120.37", "304.55", "86.12"};
        for (int m = 1; m <= 3; ++m) {
            EXPECT_EQ(t.terminalType[m].str(), "G4");
            EXPECT_EQ(t.terminalModel[m].str(), "SIM-G4");
            EXPECT_EQ(t.terminalManufacturer[m].str(), "SIMULATED");
            EXPECT_EQ(t.terminalSerialNumber[m].str(), "SIM0000" + std::to_string(m));
            EXPECT_EQ(t.terminalCustomer[m].str(), "TEST LAB");
            EXPECT_EQ(t.terminalCyclicVolume[m].str(), "2");
            EXPECT_EQ(t.terminalMaxPressure[m].str(), "0.5");
            for (int test = 1; test <= 3; ++test) {
                const bool set = m == 2 && test == 3;
                EXPECT_EQ(t.terminalInitialText[m][test].str(), set ? "  7.25" : index[m]) << m << " " << test;
                EXPECT_EQ(t.terminalFinalText[m][test].str(), index[m]) << m << " " << test;
            }
        }
        // The parser's state is back to none because the last block was closed; an answer that
        // breaks off inside a block leaves its kind here.
        EXPECT_EQ(t.terminalBlock, terminalBlockKind::none);
        portByIrqLine[3] = nullptr;
        sim.reset();
    }
}

// A link planted at TEMP.TXT in a shared bench folder is replaced by the
// answer's file, never written or read through: the file it led to stays as
// it was and the tables come from the terminal's answer.
TEST_F(TerminalLink, ALinkAtTheAnswerFileIsReplacedNotFollowed) {
    start();
    std::filesystem::create_directory("elsewhere");
    writeBytes("elsewhere/victim", FileBytes(40, 'v'));
    std::filesystem::create_symlink("elsewhere/victim", "TEMP.TXT");
    EXPECT_EQ(transfer(), (Flags{true, true, true}));
    // is_symlink looks at the entry itself and does not follow it, so this tells a replaced link
    // from one that was written through. The content check below would pass in both cases.
    EXPECT_FALSE(std::filesystem::is_symlink("TEMP.TXT"));
    EXPECT_EQ(fileText("TEMP.TXT"), sim->model.terminal().answer());
    EXPECT_EQ(readBytes("elsewhere/victim"), FileBytes(40, 'v'));
    // Replacing the file must leave no temporary file behind in the bench folder.
    EXPECT_EQ(temporariesLeftIn("."), "");
}

TEST_F(TerminalLink, InterruptModeLeavesLineThreeOnTheTerminalPortAndTheLineWithoutHandler) {
    start();
    transfer(3);
    // The entry stays after the transfer although the line is closed, which is why these tests
    // clear it by hand before the bench state or the simulation goes away.
    EXPECT_EQ(portByIrqLine[3], &bench.terminalPort);
    // Closed: bytes that still come are not stored in the ring any more.
    sim->model.terminalLine().transmit('S');
    sim->model.terminalLine().transmit('D');
    sim->model.terminalLine().transmit('R');
    sim->model.terminalLine().transmit('\r');
    sim->run(2);
    // Equal read and write positions mean an empty ring: had the four bytes been stored, the write
    // position would have moved on.
    EXPECT_EQ(bench.terminalPort.readPos.load(), bench.terminalPort.writePos.load());
}

// The answers the bench may meet, each read from TEMP.TXT after a transfer.
struct AnswerCase {
    const char* name;
    std::vector<std::string> lines;
    bool complete;
    // The number of times "SDR" and CR is sent: 1 when the first attempt completes, 2 when it does
    // not and the terminal is asked again.
    int requests;
    bool counted = true;  // false: a failed attempt, the tables as they were
};

TEST_F(TerminalLink, AnswersOfOtherShapes) {
    // Completeness and use of the answer are separate. An answer that starts with #BL but lacks
    // #BLEND is asked for twice, and its texts are still read into the tables. Lines before #BL or
    // after #BLEND make the whole answer unusable, so the tables keep their old texts.
    const std::vector<AnswerCase> cases = {
        {"meter data only", {"#BL", "#CT", "A", "B", "C", "D", "E", "F", "G", "#CTEND", "#BLEND"}, true, 1},
        {"no #BLEND: tried twice", {"#BL", "#CT", "A", "B", "C", "D", "E", "F", "G", "#CTEND"}, false, 2},
        {"lower-case markers are data", {"#BL", "#CT", "#ct", "#blend", "#ctend", "#en", "#CTEND", "#BLEND"}, true, 1},
        // The rest of an earlier answer, sent on after a time-out: test 2's
        // readings would land in test 1, every meter text blank.
        {"the tail of an earlier answer",
         {"#CE", "1.5", "2.5", "#CEEND", "#ENEND", "#EN", "#CE", "3.5", "4.5", "#CEEND", "#ENEND", "#BLEND"}, false, 2,
         false},
        {"lines before the first marker", {"noise", "#BL", "#CT", "A", "B", "C", "D", "E", "F", "G", "#CTEND", "#BLEND"},
         false, 2, false},
        {"lines after #BLEND", {"#BL", "#CT", "A", "B", "C", "D", "E", "F", "G", "#CTEND", "#BLEND", "#CT", "X"}, false,
         2, false},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimSettings s;
        s.terminalAnswer = answerOf(c.lines);
        start(s);
        bench.terminalImport = markedTables();
        const Flags f = transfer();
        EXPECT_EQ(f, (Flags{c.complete, c.counted, true}));
        std::string requests;
        for (int i = 0; i < c.requests; ++i) requests += "SDR\r";
        EXPECT_EQ(sent(), requests);
        // Holds after two requests as well: the second attempt starts the file again instead of
        // adding to what the first one wrote.
        EXPECT_EQ(fileText("TEMP.TXT"), s.terminalAnswer);
        const TerminalImport& t = bench.terminalImport;
        if (!c.counted) {
            EXPECT_TRUE(sameTables(t, markedTables())) << "tables as they were";
            // The continue skips the clean-up at the end of the loop, so the same two steps are
            // needed here before the next start().
            portByIrqLine[3] = nullptr;
            sim.reset();
            continue;
        }
        for (int m = 1; m <= 3; ++m)
            for (int test = 1; test <= 3; ++test) {
                EXPECT_EQ(t.terminalInitialText[m][test].str(), "") << "tables cleared by the answer";
                EXPECT_EQ(t.terminalFinalText[m][test].str(), "");
            }
        // The marked tables had "old serial" here. The answer holds one meter block, so a blank
        // for meter 2 shows that the tables were cleared before the answer was read, not just
        // overwritten where it had data.
        EXPECT_EQ(t.terminalSerialNumber[2].str(), "");
        if (c.lines[2] == "A") {
            EXPECT_EQ(t.terminalType[1].str(), "A");
            EXPECT_EQ(t.terminalMaxPressure[1].str(), "G");
        } else {
            // Markers are matched with their case, so "#ct", "#blend", "#ctend" and "#en" are four
            // data lines that fill the first four fields. The upper-case #CTEND then closes the
            // block and the customer stays blank.
            EXPECT_EQ(t.terminalType[1].str(), "#ct");
            EXPECT_EQ(t.terminalModel[1].str(), "#blend");
            EXPECT_EQ(t.terminalManufacturer[1].str(), "#ctend");
            EXPECT_EQ(t.terminalSerialNumber[1].str(), "#en");
            EXPECT_EQ(t.terminalCustomer[1].str(), "");
        }
        portByIrqLine[3] = nullptr;
        sim.reset();
    }
}

// The terminal pausing in the middle of its answer, or its cable pulled
// while it answers: a pause shorter than the second a byte may take is no
// fault; a longer one fails the attempt, and the second attempt meets the
// same pause; a pulled cable fails the attempt too, and the second attempt
// finds DSR off and asks nothing. A transfer that did not complete leaves
// the tables as they were.
TEST_F(TerminalLink, PausesAndACablePulledInTheMiddleOfTheAnswer) {
    struct Case {
        const char* name;
        double pauseMs;
        double pullAfter;  // seconds after the request; 0: the cable stays
        Flags flags;
        const char* requests;
    };
    const Case cases[] = {
        {"pause of 0.9 s", 900, 0, {true, true, true}, "SDR\r"},
        {"pause of 1.5 s", 1500, 0, {false, false, true}, "SDR\rSDR\r"},
        {"cable pulled after 0.3 s", 0, 0.3, {false, false, false}, "SDR\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimSettings s;
        s.terminalPauseMs = c.pauseMs;
        start(s);
        bench.terminalImport = markedTables();
        const double t0 = sim->seconds();
        // Taken before the transfer, as the reference for the partial files checked below.
        const std::string answer = sim->model.terminal().answer();
        CablePulledAfterTheRequest pull(sim->model, c.pullAfter);
        // The cable puller works as a time source on the virtual clock, so it can act while the
        // transfer is waiting. It is a local object and has to be removed before it goes out of
        // scope, as the clock lives longer.
        sim->clock.addSource(&pull);
        EXPECT_EQ(transfer(), c.flags);
        sim->clock.removeSource(&pull);
        EXPECT_EQ(sent(), c.requests);
        if (c.flags.complete) {
            EXPECT_EQ(bench.terminalImport.terminalSerialNumber[3].str(), "SIM00003");
            EXPECT_EQ(fileText("TEMP.TXT"), answer);
        } else {
            EXPECT_TRUE(sameTables(bench.terminalImport, markedTables())) << "tables as they were";
        }
        if (c.pauseMs > 1000) {
            // Each attempt: the first half of the answer, then 1000 ms of silence.
            const std::size_t half = answer.size() / 2;
            // The attempt gives up 1.0 s after the last byte and does not sit out the 1.5 s pause.
            // With a half of 500 bytes it takes 0.020 + 504 * 0.001042 + 1.0 = 1.545 s, and the
            // two attempts together 3.09 s.
            const double attempt = 0.020 + static_cast<double>(half + 4) * 0.001042 + 1.0;
            EXPECT_NEAR(sim->seconds() - t0, 2 * attempt, 0.005);
            // One half, not two: the file holds what the second attempt received.
            EXPECT_EQ(fileText("TEMP.TXT"), answer.substr(0, half));
        }
        if (c.pullAfter > 0) {
            // What came before the pull is in TEMP.TXT; a second of silence
            // ends the attempt; no EOT, so nothing was read into the tables.
            const std::string got = fileText("TEMP.TXT");
            EXPECT_EQ(got, answer.substr(0, got.size()));
            // The time before the pull, less the turnaround and the four request bytes, divided by
            // the time per byte: (0.3 - 0.020 - 0.004168) / 0.001042 is about 264.7 bytes. The
            // tolerance of 2 allows for the byte on its way when the cable goes.
            EXPECT_NEAR(static_cast<double>(got.size()), (c.pullAfter - 0.020 - 4 * 0.001042) / 0.001042, 2);
            // One silent second after the pull, 1.3 s in all. The second attempt adds no wait,
            // because it checks DSR before it sends or waits for anything.
            EXPECT_NEAR(sim->seconds() - t0, c.pullAfter + 1.0, 0.01);
        }
        portByIrqLine[3] = nullptr;
        sim.reset();
    }
}

TEST_F(TerminalLink, WithDsrOffNothingIsSentAndNoTempFileCreated) {
    for (std::uint8_t irq : {std::uint8_t{3}, std::uint8_t{0}}) {
        sim::SimSettings s;
        s.terminalConnected = false;
        start(s);
        bench.terminalImport = markedTables();
        const double t0 = sim->seconds();
        EXPECT_EQ(transfer(irq), (Flags{false, false, false}));
        EXPECT_EQ(sent(), "");
        EXPECT_FALSE(std::filesystem::exists("TEMP.TXT"));
        // Virtual time, so the bound does not depend on the machine. It is below the terminal's 20
        // ms turnaround and far below the one-second wait for a byte.
        EXPECT_LT(sim->seconds() - t0, 0.01) << "no attempt waited";
        EXPECT_TRUE(sameTables(bench.terminalImport, markedTables()));
        portByIrqLine[3] = nullptr;
        sim.reset();
    }
}

// The screen as it stands the given seconds into fn, run on the virtual clock.
template <typename Fn>
VideoMemory screenDuring(SimBench& sim, double seconds, Fn fn) {
    // A time source that takes one picture of the screen while fn is still running. A box that is
    // shown and removed within a single call cannot be seen from outside it, as the old screen is
    // back by the time the call returns.
    struct Watch : TimeSource {
        std::int64_t atUs = 0;
        VideoMemory shown;
        bool seen = false;
        // Asks the clock for a stop at atUs until the picture is taken, and for none after that;
        // otherwise it would go on naming a moment that has already passed.
        std::int64_t nextEventUs(std::int64_t) override { return seen ? never : atUs; }
        void advanceTo(std::int64_t us) override {
            // Takes the first step at or past atUs. The seen flag keeps later steps, such as those
            // after the screen is restored, from overwriting the picture.
            if (!seen && us >= atUs) {
                shown = video();
                seen = true;
            }
        }
    } watch;
    watch.atUs = sim.clock.nowUs() + static_cast<std::int64_t>(seconds * 1e6);
    sim.clock.addSource(&watch);
    fn();
    // The clock holds a pointer to this local object, so it has to be taken off before the
    // function returns.
    sim.clock.removeSource(&watch);
    // Fails when fn ended before the asked moment; the returned screen would then be a default one
    // and not what fn showed.
    EXPECT_TRUE(watch.seen);
    return watch.shown;
}

// Reads n characters to the right from column c of line l, both counted from 1, and takes the
// characters without their colours.
std::string textAt(const VideoMemory& v, int c, int l, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(v.character(c + i, l));
    return s;
}

// A TEMP.TXT that cannot be created (a folder of that name) or written (a
// full device of that name: a link is replaced, never written through) fails
// the transfer; the program goes on with the tables as they were.
TEST_F(TerminalLink, TempFileThatCannotBeCreatedOrWrittenFailsTheTransfer) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The device case
        // needs the right to make device nodes, and without it the case is skipped, not failed.
        bool (*prepare)();  // false: the case cannot be made here
        // Empty when the file cannot be created, since it is made before the terminal is asked. A
        // file that cannot be written is noticed after the request, once there is an answer to
        // store, so one request has gone out.
        const char* requests;
        const char* title;  // the box's first line: the file
        const char* reason;
    };
    const Case cases[] = {
        {"cannot be created", [] { return std::filesystem::create_directory("TEMP.TXT"); }, "",
         "CANNOT CREATE TEMP.TXT", "IS A DIRECTORY"},
        // the full device of /dev/full, made in the bench folder (as root)
        {"cannot be written", [] { return ::mknod("TEMP.TXT", S_IFCHR | 0666, ::makedev(1, 7)) == 0; }, "SDR\r",
         "CANNOT WRITE TEMP.TXT", "NO SPACE LEFT ON DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // The cases share one bench folder, and both have to make TEMP.TXT themselves, so nothing
        // may stand under that name.
        std::filesystem::remove_all("TEMP.TXT");
        if (!c.prepare()) {
            portByIrqLine[3] = nullptr;
            sim.reset();
            continue;
        }
        bench.terminalImport = markedTables();
        Flags f;
        EXPECT_NO_THROW(f = transfer());
        // The terminal counts as present, because the fault lies with the file and not with the
        // line. Nothing is read, so received stays false.
        EXPECT_EQ(f, (Flags{false, false, true}));
        EXPECT_EQ(sent(), c.requests) << "no second attempt";
        EXPECT_TRUE(sameTables(bench.terminalImport, markedTables()));
        // The box names the file and the reason, not the terminal's connections.
        const VideoMemory shown = screenDuring(*sim, 2.0, [&] { showCommunicationError(bench); });
        // The title is filled up with blanks to the width of 27: "CANNOT CREATE TEMP.TXT" has 22
        // characters and gets 5. A title or reason longer than 27 would make the count of blanks
        // wrap round, so the case texts have to stay within it.
        EXPECT_EQ(textAt(shown, 28, 11, 27), std::string(c.title) + std::string(27 - std::strlen(c.title), ' '));
        // An attribute is the text colour plus 16 times the background colour.
        EXPECT_EQ(shown.attribute(28, 11), white + 16 * cyan);
        EXPECT_EQ(textAt(shown, 28, 12, 27), std::string(c.reason) + std::string(27 - std::strlen(c.reason), ' '));
        EXPECT_EQ(shown.attribute(28, 12), yellow + 16 * cyan);
        EXPECT_EQ(textAt(shown, 28, 14, 25), "  NOTHING WAS TRANSFERRED");
        EXPECT_EQ(textAt(shown, 28, 15, 25), "   CHECK THE BENCH DISK  ");
        // The bench state outlives the pass, so the fault text and the file flag are reset by
        // hand; left set, they could carry this case's fault into the next one.
        bench.terminalLineFault.clear();
        bench.terminalFileFault = false;
        std::filesystem::remove_all("TEMP.TXT");
        portByIrqLine[3] = nullptr;
        sim.reset();
    }
}

TEST_F(TerminalLink, ALineThatNeverEndsFailsTheAttemptInsteadOfHoldingTheBench) {
    sim::SimSettings s;
    // No line end and no EOT, and bytes that keep coming, so the one-second silence limit does not
    // end this answer. The limit on size has to.
    s.terminalAnswer = std::string(40000, 'z');
    start(s);
    const double t0 = sim->seconds();
    EXPECT_EQ(transfer(), (Flags{false, false, true}));
    EXPECT_EQ(sent(), "SDR\rSDR\r");
    // An attempt stops at 16384 bytes, and the file holds those of the second attempt alone, not
    // the 32768 of both.
    EXPECT_EQ(readBytes("TEMP.TXT").size(), 16384u);
    // 16400 is the limit plus 16 bytes of room, which covers the request. The bound is 2 * (0.02 +
    // 17.089) + 0.01, about 34.2 s, while taking in all 40000 bytes would need about 41.7 s for
    // one attempt.
    EXPECT_LT(sim->seconds() - t0, 2 * (0.02 + 16400 * 0.001042) + 0.01);
}

// The reading rules on file texts, beyond what the simulated terminal sends.
struct ReadingCase {
    const char* name;
    // A std::string and not a C string, because some of the texts hold NUL bytes that must reach
    // the reader.
    std::string text;
    // The expected result of readTerminalAnswer: whether the reading got as far as a #BLEND line.
    // The tables are filled either way, so check runs for both values.
    bool blend;
    void (*check)(const TerminalImport&);
};

// Makes a full block of seven fields whose texts tell block and field: tag "c" gives c1 as the
// type up to c7 as the maximum pressure.
std::string meterBlock(const std::string& tag) {
    std::string b = "#CT\r\n";
    for (int i = 1; i <= 7; ++i) b += tag + std::to_string(i) + "\r\n";
    return b + "#CTEND\r\n";
}

std::string readingsBlock(const std::string& initial, const std::string& final) {
    return "#CE\r\n" + initial + "\r\n" + final + "\r\n#CEEND\r\n";
}

TEST(TerminalReading, RulesAndTheCasesTheTablesHaveNoRoomFor) {
    const std::string threeMeters = meterBlock("a") + meterBlock("b") + meterBlock("c");
    const std::vector<ReadingCase> cases = {
        {"a fourth meter data block is read past",
         "#BL\r\n" + threeMeters + meterBlock("d") + "#BLEND\r\n\x04", true,
         [](const TerminalImport& t) {
             // Blocks are given to meters by their order. The texts of meter 3 come from the third
             // block, so the fourth has neither replaced them nor been written behind them.
             EXPECT_EQ(t.terminalType[3].str(), "c1");
             EXPECT_EQ(t.terminalMaxPressure[3].str(), "c7");
         }},
        {"a fourth test and a fourth readings block are read past",
         "#BL\r\n#EN\r\n" + readingsBlock("1", "2") + readingsBlock("3", "4") + readingsBlock("5", "6") +
             readingsBlock("7", "8") + "#ENEND\r\n#EN\r\n#ENEND\r\n#EN\r\n" + readingsBlock("t3", "t3f") +
             "#ENEND\r\n#EN\r\n" + readingsBlock("x", "y") + "#ENEND\r\n#BLEND\r\n\x04",
         true,
         [](const TerminalImport& t) {
             EXPECT_EQ(t.terminalInitialText[1][1].str(), "1");
             // Within a test the readings blocks go to meters 1, 2 and 3 in turn, so "6" is the
             // final reading of the third block, and "7" and "8" find no meter.
             EXPECT_EQ(t.terminalFinalText[3][1].str(), "6");
             // The second #EN has no readings but still counts as test 2, which is why the next
             // one lands in test 3.
             EXPECT_EQ(t.terminalInitialText[1][2].str(), "");
             EXPECT_EQ(t.terminalInitialText[1][3].str(), "t3");
             EXPECT_EQ(t.terminalFinalText[1][3].str(), "t3f");
             EXPECT_EQ(t.terminalType[1].str(), "") << "nothing spills into the meter data";
         }},
        {"a readings block before the first test is read past",
         "#BL\r\n" + readingsBlock("early", "early") + "#EN\r\n" + readingsBlock("9", "10") + "#ENEND\r\n#BLEND\r\n\x04",
         true,
         [](const TerminalImport& t) {
             EXPECT_EQ(t.terminalInitialText[1][1].str(), "9") << "the test starts the meter count again";
             EXPECT_EQ(t.terminalFinalText[1][1].str(), "10");
             // Had the early block used up a meter number, 9 and 10 would be found here instead of
             // at meter 1.
             EXPECT_EQ(t.terminalInitialText[2][1].str(), "");
         }},
        {"blanks kept, long texts cut to 20, further lines of a block dropped",
         "#BL\r\n#CTX\r\n  lead\r\n" + std::string(30, 'm') + "\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n#CTEND\r\n#EN\r\n#CE\r\n  100.5\r\n"
             "110.6 \r\nextra\r\n#CEEND\r\n#ENEND\r\n#BLENDED\r\n#CT\r\nafter\r\n\x04",
         true,
         [](const TerminalImport& t) {
             // The block was opened by "#CTX": a marker is known by how the line begins, and
             // further characters do not matter. #CTEND begins with #CT as well and still has to
             // close the block, so the order in which markers are compared matters.
             EXPECT_EQ(t.terminalType[1].str(), "  lead");
             EXPECT_EQ(t.terminalModel[1].str(), std::string(20, 'm'));
             // The seventh data line is the last with a field; the "8" after it is dropped.
             EXPECT_EQ(t.terminalMaxPressure[1].str(), "7");
             EXPECT_EQ(t.terminalInitialText[1][1].str(), "  100.5");
             EXPECT_EQ(t.terminalFinalText[1][1].str(), "110.6 ");
             EXPECT_EQ(t.terminalType[2].str(), "") << "reading stopped at #BLENDED";
         }},
        {"a line of 300 characters is one line; lone LF and CR end lines too",
         "#BL\n#CT\r" + std::string(300, 'L') + "\r\ntwo\n\nfour\r\r\n#CTEND\r\n#BLEND\r\n\x04", true,
         [](const TerminalImport& t) {
             EXPECT_EQ(t.terminalType[1].str(), std::string(20, 'L'));
             EXPECT_EQ(t.terminalModel[1].str(), "two");
             // The two LF after "two" are a line end and then an empty line. The empty line takes
             // the manufacturer's place and moves "four" on to the serial number.
             EXPECT_EQ(t.terminalManufacturer[1].str(), "");
             EXPECT_EQ(t.terminalSerialNumber[1].str(), "four");
             EXPECT_EQ(t.terminalCustomer[1].str(), "") << "CR CR LF: one empty line";
             EXPECT_EQ(t.terminalCyclicVolume[1].str(), "");
         }},
        {"a marker past the 255th character of a line is no line",
         "#BL\r\n#CT\r\n" + std::string(260, 'q') + "#CTEND\r\nnext\r\n#BLEND\r\n\x04", true,
         [](const TerminalImport& t) {
             EXPECT_EQ(t.terminalType[1].str(), std::string(20, 'q'));
             // The five characters past 255 and the "#CTEND" behind them belong to the same line
             // and are lost with it. If the rest were taken as a new line, it would stand here,
             // and "next" would move to the manufacturer.
             EXPECT_EQ(t.terminalModel[1].str(), "next");
         }},
        {"NUL and bytes above 127 are kept as characters",
         "#BL\r\n#CT\r\nA" + std::string(1, '\0') + "B\r\nESPA\xA5" "A\r\n\xFF\xFE\r\n#CTEND\r\n#BLEND\r\n\x04", true,
         [](const TerminalImport& t) {
             // The length is given because a plain literal would end at the NUL and compare as
             // "A".
             EXPECT_EQ(t.terminalType[1].str(), std::string("A\0B", 3));
             // The literal is split because "\xA5A" would be read as one longer hex escape.
             EXPECT_EQ(t.terminalModel[1].str(), "ESPA\xA5" "A");
             EXPECT_EQ(t.terminalManufacturer[1].str(), "\xFF\xFE");
         }},
        {"a Ctrl-Z ends the file",
         "#BL\r\n#CT\r\nbefore\r\naf\x1Ater\r\n#CTEND\r\n#BLEND\r\n\x04", false,
         [](const TerminalImport& t) {
             EXPECT_EQ(t.terminalType[1].str(), "before");
             // The characters before the Ctrl-Z still count as a line. The #BLEND behind it is not
             // reached, hence the expected false.
             EXPECT_EQ(t.terminalModel[1].str(), "af");
         }},
        {"the closing EOT is no data line of an open block",
         "#BL\r\n#CT\r\none\r\n\x04", false,
         [](const TerminalImport& t) {
             EXPECT_EQ(t.terminalType[1].str(), "one");
             // The EOT stands on a line of its own inside the open block; taken as data it would
             // appear here as the model.
             EXPECT_EQ(t.terminalModel[1].str(), "");
             EXPECT_EQ(t.terminalBlock, terminalBlockKind::meterData);
         }},
        {"empty file", "", false, [](const TerminalImport& t) { EXPECT_EQ(t.terminalType[1].str(), ""); }},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh import for each case, so that no text or open block from the case before can
        // satisfy a check.
        TerminalImport t;
        EXPECT_EQ(readTerminalAnswer(c.text, t), c.blend);
        c.check(t);
    }
}

TEST(TerminalReading, EveryByteValueInEveryPlaceIsReadWithinTheTables) {
    // Lines of every byte value but the line ends and Ctrl-Z, some longer
    // than 255, in each kind of block and numbered past the tables: the texts
    // are kept as bytes and nothing is written outside the tables (the
    // sanitizers watch).
    std::string all;
    // The counter is an int because a byte-sized one could not reach 256 and the loop would not
    // end. 253 values remain, so a single copy fits within 255 characters and two copies, 506, do
    // not.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n' && b != 26) all.push_back(static_cast<char>(b));
    std::string text = "#BL\r\n";
    // Five blocks for three meters, and below five tests of five readings blocks, so both counts
    // run past the tables. The data lines begin with NUL, so the '#' inside them does not make
    // them markers.
    for (int i = 0; i < 5; ++i) text += "#CT\r\n" + all + "\r\n" + all + all + "\r\n#CTEND\r\n";
    for (int i = 0; i < 5; ++i) {
        text += "#EN\r\n";
        for (int k = 0; k < 5; ++k) text += "#CE\r\n" + all + "\r\n" + all + all + "\r\n" + all + "\r\n#CEEND\r\n";
        text += "#ENEND\r\n";
    }
    TerminalImport t;
    // False because the text has no #BLEND. An EOT byte inside the lines does not end the reading
    // either.
    EXPECT_FALSE(readTerminalAnswer(text, t));
    for (int m = 1; m <= 3; ++m) {
        // The first 20 bytes are the values 0 to 21 without 10 and 13, the two line ends.
        EXPECT_EQ(t.terminalType[m].str(), all.substr(0, 20));
        EXPECT_EQ(t.terminalModel[m].str(), all.substr(0, 20));
        EXPECT_EQ(t.terminalManufacturer[m].str(), "");
        for (int test = 1; test <= 3; ++test) {
            EXPECT_EQ(t.terminalInitialText[m][test].str(), all.substr(0, 20));
            EXPECT_EQ(t.terminalFinalText[m][test].str(), all.substr(0, 20));
        }
    }
}

TEST_F(TerminalLink, CommunicationErrorBoxForFourSecondsThenTheScreenAsItWas) {
    start();
    textBackground(blue);
    textColor(lightGreen);
    for (int line = 1; line <= 25; ++line) writeAt(1, line, std::string(80, static_cast<char>('a' + line)));
    // A marker pattern in the first slot: the box must save the screen in savedScreen2 and leave
    // this one alone.
    bench.savedScreen1.block.assign(4004, 7);
    const VideoMemory before = video();
    VideoMemory shown;
    const double t0 = sim->seconds();
    // The screen seen half-way through the wait.
    bool seen = false;
    struct Watch : TimeSource {
        std::int64_t atUs;
        // A local struct cannot use the variables of the function around it, so the picture and
        // the flag are reached through pointers. All three members have no default and must be set
        // before the clock is given the watch.
        VideoMemory* out;
        bool* seen;
        std::int64_t nextEventUs(std::int64_t) override { return *seen ? never : atUs; }
        void advanceTo(std::int64_t us) override {
            if (!*seen && us >= atUs) {
                *out = video();
                *seen = true;
            }
        }
    } watch;
    watch.atUs = sim->clock.nowUs() + 2000000;
    watch.out = &shown;
    watch.seen = &seen;
    sim->clock.addSource(&watch);
    showCommunicationError(bench);
    sim->clock.removeSource(&watch);
    ASSERT_TRUE(seen);

    // Four seconds of display plus the 50 ms tone checked below. The tolerance can be this small
    // because the time is virtual.
    EXPECT_NEAR(sim->seconds() - t0, 4.05, 1e-6);
    EXPECT_EQ(video().bytes, before.bytes) << "the screen restored";
    EXPECT_FALSE(bench.savedScreen2.held());
    EXPECT_EQ(bench.savedScreen1.block, std::vector<std::uint8_t>(4004, 7)) << "the screen's own slot untouched";
    // An ASSERT, since the next two lines index the first tone and would read past an empty list.
    ASSERT_EQ(sim->speaker.tones.size(), 1u);
    EXPECT_EQ(sim->speaker.tones[0].hz, 800);
    EXPECT_EQ(sim->speaker.tones[0].durationUs, 50000);

    auto text = [&](int c, int l, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(shown.character(c + i, l));
        return s;
    };
    auto fg = [&](int c, int l) { return shown.attribute(c, l) & 0x0F; };
    // The background has three bits above the four of the text colour; the top bit is masked out.
    auto bg = [&](int c, int l) { return (shown.attribute(c, l) >> 4) & 0x07; };
    EXPECT_EQ(shown.character(25, 10), frameChars::topLeft);
    EXPECT_EQ(shown.character(55, 10), frameChars::topRight);
    EXPECT_EQ(shown.character(25, 15), frameChars::bottomLeft);
    EXPECT_EQ(shown.character(55, 15), frameChars::bottomRight);
    EXPECT_EQ(shown.character(25, 12), frameChars::vertical);
    EXPECT_EQ(fg(25, 10), magenta);
    EXPECT_EQ(bg(25, 10), cyan);
    EXPECT_EQ(text(28, 11, 22), "   COMMUNICATION ERROR");
    // Column 31 is the first letter of the title, behind the three blanks that start at column 28.
    // The columns 29 and 35 used for the advice are found in the same way.
    EXPECT_EQ(fg(31, 11), white);
    EXPECT_EQ(bg(31, 11), cyan);
    EXPECT_EQ(text(28, 14, 25), " CHECK HAND HELD TERMINAL");
    EXPECT_EQ(fg(29, 14), yellow);
    EXPECT_EQ(text(28, 15, 25), "       CONNECTIONS       ");
    EXPECT_EQ(fg(35, 15), yellow);
    EXPECT_EQ(bg(35, 15), cyan);
    // The last advice line lies in the bottom border itself: its 25 characters cover columns 28 to
    // 52, and the border goes on at 27 and 53.
    EXPECT_EQ(shown.character(27, 15), frameChars::horizontal);
    EXPECT_EQ(shown.character(53, 15), frameChars::horizontal);
    // Without a fault of the line the inner row is blank from column 26 to 54; this is where the
    // port would be named.
    EXPECT_EQ(text(26, 12, 29), std::string(29, ' '));
    EXPECT_EQ(bg(40, 12), cyan);
    // Shadow: columns 26..57 of lines 11..16, black.
    EXPECT_EQ(shown.character(56, 11), ' ');
    EXPECT_EQ(bg(56, 11), black);
    EXPECT_EQ(bg(57, 16), black);
    EXPECT_EQ(bg(26, 16), black);
    // One column to the right of the shadow, and on the next line one column to its left, the old
    // screen must show through unchanged.
    EXPECT_EQ(shown.character(58, 11), before.character(58, 11));
    EXPECT_EQ(shown.attribute(25, 16), before.attribute(25, 16));
}

// A fault of the line itself is told inside the same box, on the two lines
// between the title and the advice: the port, then the reason.
TEST_F(TerminalLink, CommunicationErrorBoxNamesAFaultOfTheLine) {
    start();
    bench.terminalLineFault = "CANNOT OPEN /dev/ttyNOSUCH";
    bench.terminalLineFaultReason = "NO SUCH FILE OR DIRECTORY";
    VideoMemory shown;
    struct Watch : TimeSource {
        std::int64_t atUs = 0;
        VideoMemory* out = nullptr;
        bool seen = false;
        std::int64_t nextEventUs(std::int64_t) override { return seen ? never : atUs; }
        void advanceTo(std::int64_t us) override {
            if (!seen && us >= atUs) {
                *out = video();
                seen = true;
            }
        }
    } watch;
    watch.atUs = sim->clock.nowUs() + 2000000;
    watch.out = &shown;
    sim->clock.addSource(&watch);
    showCommunicationError(bench);
    sim->clock.removeSource(&watch);
    // Stops the test if the picture was not taken, as the checks below would then read a default
    // screen.
    ASSERT_TRUE(watch.seen);
    auto text = [&](int c, int l, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(shown.character(c + i, l));
        return s;
    };
    // The title and the advice stay as they are for a fault of the line, unlike a fault of
    // TEMP.TXT, which takes the title's place.
    EXPECT_EQ(text(28, 11, 22), "   COMMUNICATION ERROR");
    // 26 characters and one blank fill the field of 27, columns 28 to 54.
    EXPECT_EQ(text(28, 12, 27), "CANNOT OPEN /dev/ttyNOSUCH ");
    EXPECT_EQ(shown.attribute(28, 12), white + 16 * cyan);
    EXPECT_EQ(text(28, 13, 27), "NO SUCH FILE OR DIRECTORY  ");
    EXPECT_EQ(shown.attribute(28, 13), yellow + 16 * cyan);
    EXPECT_EQ(text(28, 14, 25), " CHECK HAND HELD TERMINAL");
    // Column 55 is the one right after the text field, so a text that ran over would have damaged
    // the frame here.
    EXPECT_EQ(shown.character(55, 12), frameChars::vertical);
}

}  // namespace
