// The manual test on the simulated bench, driven as an operator drives it:
// F9, the test's number, the meters' indexes typed as the bench shows them,
// the results table, MANUAL.TXT and the valves in the bench's event log.
#include "manual_bench.h"
#include "manualtest/manual_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Lines = std::vector<std::string>;

// Meters at errors of their own, far from the installed defaults.
sim::SimSettings metersAtKnownErrors() {
    sim::SimSettings s;
    s.meters[0].errorPercent = 1.50;
    s.meters[1].errorPercent = -1.20;
    s.meters[2].errorPercent = 0.60;
    return s;
}
const double knownError[4] = {0, 1.50, -1.20, 0.60};

std::string line(const Lines& lines, std::size_t n) { return n <= lines.size() ? lines[n - 1] : "<none>"; }

// The labels of MANUAL.TXT after a full run, in order, each followed by its
// value in the format of its line (an integer, or 1 or 2 decimals).
const struct {
    const char* label;
    int decimals;  // -1: integer
} fullLog[37] = {
    {"ENSAYO:= ", -1},
    {"CAUDAL:= ", 1},
    {"VOLUMEN ENSAYO:= ", 1},
    {"TIEMPO MAXIMO DE ENSAYO:= ", -1},
    {"LITROS DISPONIBLES:= ", 2},
    {"LECTURA INICIAL GASOMETRO:= ", 2},
    {"NUMERO DE CAPTURAS:= ", -1},
    {"TEMPERATURA MEDIA GASOMETRO:= ", 2},
    {"TEMPERATURA MEDIA ENTRADA BANCO:= ", 2},
    {"TEMPERATURA MEDIA SALIDA BANCO:= ", 2},
    {"PRESION MEDIA GASOMETRO:= ", 2},
    {"PERDIDA DE CARGA MEDIA CONTADOR 1:= ", 2},
    {"PERDIDA DE CARGA MEDIA CONTADOR 2:= ", 2},
    {"PERDIDA DE CARGA MEDIA CONTADOR 3:= ", 2},
    {"CAUDAL MEDIO:= ", 2},
    {"LECTURA INICIAL CONTADOR 1:= ", 2},
    {"LECTURA INICIAL CONTADOR 2:= ", 2},
    {"LECTURA INICIAL CONTADOR 3:= ", 2},
    {"LECTURA FINAL CONTADOR 1:= ", 2},
    {"LECTURA FINAL CONTADOR 2:= ", 2},
    {"LECTURA FINAL CONTADOR 3:= ", 2},
    {"LECTURA FINAL GASOMETRO:= ", 2},
    {"VOLUMEN GASOMETRO SIN CORREGIR:= ", 2},
    {"TEMPERATURA CONTADOR 1:= ", 2},
    {"TEMPERATURA CONTADOR 2:= ", 2},
    {"TEMPERATURA CONTADOR 3:= ", 2},
    {"TEMPERATURA GASOMETRO= ", 2},
    {"PRESION ABSOLUTA GASOMETRO:= ", 2},
    {"PRESION ABSOLUTA CONTADOR 1:= ", 2},
    {"PRESION ABSOLUTA CONTADOR 2:= ", 2},
    {"PRESION ABSOLUTA CONTADOR 3:= ", 2},
    {"VOLUMEN GASOMETRO CORREGIDO CONTADOR 1:= ", 2},
    {"VOLUMEN GASOMETRO CORREGIDO CONTADOR 2:= ", 2},
    {"VOLUMEN GASOMETRO CORREGIDO CONTADOR 3:= ", 2},
    {"ERROR CONTADOR 1:= ", 2},
    {"ERROR CONTADOR 2:= ", 2},
    {"ERROR CONTADOR 3:= ", 2},
};

void expectFullLog(const Lines& lines) {
    ASSERT_EQ(lines.size(), 37u);
    for (std::size_t n = 0; n < 37; ++n) {
        const std::string label = fullLog[n].label;
        ASSERT_EQ(lines[n].substr(0, label.size()), label) << "line " << n + 1;
        const std::string value = lines[n].substr(label.size());
        const int d = fullLog[n].decimals;
        const std::regex format(d < 0 ? "-?[0-9]+" : "-?[0-9]+\\.[0-9]{" + std::to_string(d) + "}");
        EXPECT_TRUE(std::regex_match(value, format)) << "line " << n + 1 << ": " << lines[n];
    }
}

double value(const Lines& lines, std::size_t n) {
    const std::string l = line(lines, n);
    return std::atof(l.substr(l.find("= ") + 2).c_str());
}

TEST(ManualTest, TypedReadingsGiveEachMetersErrorAtEachOfTheThreeTests) {
    AutoBench b(metersAtKnownErrors());
    ManualOperator op(b);
    op.runs = {{1}, {2}, {3}};
    op.work();
    ASSERT_EQ(op.logs.size(), 3u);
    const std::vector<Lines>& initialTyped = op.initialTyped;
    const std::vector<Lines>& finalTyped = op.finalTyped;
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE("test " + std::to_string(t));
        const Lines& log = op.logs[t - 1];
        expectFullLog(log);
        EXPECT_EQ(line(log, 1), "ENSAYO:= " + std::to_string(t));
        for (int m = 1; m <= 3; ++m) {
            // the log holds the readings as typed, and the errors from them
            EXPECT_EQ(value(log, 15 + m), std::atof(initialTyped[t - 1][m - 1].c_str()));
            EXPECT_EQ(value(log, 18 + m), std::atof(finalTyped[t - 1][m - 1].c_str()));
            const double corrected = value(log, 31 + m);
            // each reading is the drum's to 0.01 L, rounded down
            const double resolution = 0.02 / corrected * 100;
            EXPECT_NEAR(b.bench.meterError[t][m], knownError[m], resolution + 0.01) << m;
            EXPECT_NEAR(value(log, 34 + m), b.bench.meterError[t][m], 0.005);
            EXPECT_EQ(textAt(5 + 7 * (m - 1), t + 11, 6), formatReal(b.bench.meterError[t][m], 6, 2));
        }
        EXPECT_EQ(textAt(2, t + 11, 1), std::to_string(t));
        EXPECT_NEAR(b.bench.meanFlowRate[t], b.model().settings().lineFlow[t - 1], 0.02 * b.model().settings().lineFlow[t - 1]);
    }
    // errors outside the limits of the test data (-1.5..1.5, tolerance 3) are yellow
    EXPECT_EQ(fgAt(8, 12), white);
    EXPECT_EQ(fgAt(15, 12), white);
    EXPECT_EQ(textAt(61, 14, 18), "  OK    OK    OK  ");
    EXPECT_EQ(textAt(61, 12, 4), formatReal(b.bench.meterPressureLoss[1][1], 4, 1));
    // each run: V2, the test's line, the line and V2 closed at the volume,
    // all valves off from the tests menu
    EXPECT_EQ(b.outputCommands(),
              (std::vector<std::string>{"#021101", "#021201", "#021200", "#021100", "#020000", "#021101", "#021301",
                                        "#021300", "#021100", "#020000", "#021101", "#021401", "#021400", "#021100",
                                        "#020000"}));
    EXPECT_EQ(b.events({"all outputs off"}).size(), 3u);
    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v);
}

TEST(ManualTest, ALeakingValveSeatAndASlowOperatorLeaveTheErrorsTheMetersOwn) {
    // The simulated bench's meters (0.80, -0.50, 0.25 %) and its leak of
    // 1.2 l/h through V2 with no line open; test 3 (10 L at QMIN), the final
    // indexes noted when the box shows and typed ten minutes later.
    sim::SimSettings s;
    ASSERT_EQ(s.leakFlow, 1.2);
    const double truth[4] = {0, s.meters[0].errorPercent, s.meters[1].errorPercent, s.meters[2].errorPercent};
    AutoBench b(s);
    ManualOperator op(b);
    op.runs = {{3}};
    op.finalTypingDelayUs = 600'000'000;
    op.work();
    ASSERT_EQ(op.logs.size(), 1u);
    const Lines& log = op.logs[0];
    expectFullLog(log);
    // The bell delivered the test volume and no more: it was read when the
    // line and V2 closed, not after the ten minutes.
    EXPECT_NEAR(value(log, 23), 10.0, 0.05) << line(log, 23);
    for (int m = 1; m <= 3; ++m) {
        const double corrected = value(log, 31 + m);
        const double resolution = 0.02 / corrected * 100;  // two readings to 0.01 L
        EXPECT_NEAR(b.bench.meterError[3][m], truth[m], resolution + 0.01) << "meter " << m;
    }
    const std::vector<std::string> commands = b.outputCommands();
    EXPECT_EQ(commands, (std::vector<std::string>{"#021101", "#021401", "#021400", "#021100", "#020000"}));
}

// Short tests on the bench's flow counter, which holds the count of its last
// whole gate of 4 s: the readings taken in the first two gates after the line
// opened may hold part of a gate without flow (10 L at 1200 l/h would average
// about 1110 l/h with them) and stay out of the mean flow rate. The line
// opens at each second of the counter's gate in turn.
TEST(ManualTest, ShortTestsMeanFlowLeavesOutTheGatesBeforeTheLineOpened) {
    const struct {
        int test;
        const char* volume;
        double flow;
    } cases[] = {{1, "20", 6000}, {2, "10", 1200}, {3, "1", 40}};
    for (const auto& c : cases) {
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE("test " + std::to_string(c.test) + ", " + std::to_string(phase) + " s later in the gate");
            AutoBench b{sim::SimSettings()};
            b.sim->run(phase);
            ASSERT_EQ(b.model().settings().lineFlow[c.test - 1], c.flow);
            b.bench.testData.testVolumeText[c.test] = c.volume;
            ManualOperator op(b);
            op.runs = {{c.test}};
            op.work();
            ASSERT_EQ(op.logs.size(), 1u);
            const Lines& log = op.logs[0];
            expectFullLog(log);
            EXPECT_NEAR(b.bench.meanFlowRate[c.test], c.flow, 0.01 * c.flow);
            EXPECT_EQ(line(log, 15), "CAUDAL MEDIO:= " + formatReal(b.bench.meanFlowRate[c.test], 0, 2));
        }
    }
}

TEST(ManualTest, ReadingsFarFromTheBellsVolumeAreAskedAboutByMeterBeforeAnyError) {
    // Test 1 (100 L): meter 1's final reading left at 0, meter 2's initial
    // typed with a digit too many, meter 3 right. The box names meter 1: N,
    // and its two readings typed again; then meter 2: Y, computed as typed.
    AutoBench b(metersAtKnownErrors());
    ManualOperator op(b);
    ManualRun run{1};
    run.reading = [&](int m, bool final) -> std::string {
        if (m == 1 && final) return "0";
        if (m == 2 && !final) return "1" + panelIndex(b.model(), 2);
        return "";
    };
    op.runs = {run};
    op.leaveNotBeforeUs = 600'000'000;  // after the box of the error beyond 10 % has closed
    std::vector<std::string> boxes;  // the meter line of each box, as shown
    std::size_t tonesAnswered = 0;  // each box comes with its tone
    std::string initial1;
    op.watch = [&] {
        const bool shown = textAt(31, 10, 20) == " CHECK THE READINGS " &&
                           textAt(22, 16, 30) == "READINGS RIGHT AS TYPED (Y/N)?";
        if (shown && b.sim->speaker.tones.size() > tonesAnswered) {
            tonesAnswered = b.sim->speaker.tones.size();
            EXPECT_EQ(b.sim->speaker.tones.back().hz, 800);
            boxes.push_back(textAt(22, 12, 38));
            EXPECT_EQ(textAt(22, 14, 21), "MORE THAN 10 % APART.");
            if (boxes.size() == 1) {
                initial1 = op.typedInitial.at(0);
                b.sim->keyboard.type("n" + keys::esc + initial1 + "\r" + keys::esc + panelIndex(b.model(), 1) + "\r",
                                     b.sim->clock.nowUs() + 500000);
            } else {
                b.sim->keyboard.type("y", b.sim->clock.nowUs() + 500000);
            }
        }
    };
    op.work();
    ASSERT_EQ(op.logs.size(), 1u);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].substr(0, 25), "METER 1 REGISTERED.....: ");
    EXPECT_NE(boxes[0].find(" L"), std::string::npos);
    EXPECT_EQ(boxes[1].substr(0, 8), "METER 2 ");
    const Lines& log = op.logs[0];
    expectFullLog(log);
    EXPECT_EQ(value(log, 16), std::atof(initial1.c_str()));  // meter 1 as typed again
    EXPECT_NEAR(b.bench.meterError[1][1], knownError[1], 0.05);
    EXPECT_LT(b.bench.meterError[1][2], -900);  // confirmed: worked out as typed
    EXPECT_NEAR(b.bench.meterError[1][3], knownError[3], 0.05);
}

TEST(ManualTest, PlausibleReadingsBringNoBox) {
    AutoBench b(metersAtKnownErrors());
    ManualOperator op(b);
    op.runs = {{2}};
    bool box = false;
    op.watch = [&] { box = box || textAt(31, 10, 20) == " CHECK THE READINGS "; };
    op.work();
    ASSERT_EQ(op.logs.size(), 1u);
    EXPECT_FALSE(box);
    EXPECT_NEAR(b.bench.meterError[2][2], knownError[2], 0.05);
}

}  // namespace
