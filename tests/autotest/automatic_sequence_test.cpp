// The F4 sequence on the simulated bench in virtual time, as an operator
// runs it from the tests menu: three meters with known errors, the results
// table, AUTOMATI.TXT, the valves, and the time it takes.
#include "autotest/automatic_run.h"
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace platform;

namespace {

// Label and decimals of each line of one full block (-1: an integer).
struct LogLine {
    const char* label;
    int decimals;
};
const std::vector<LogLine> fullBlock = {
    {"ENSAYO:= ", -1},
    {"CAUDAL:= ", 1},
    {"VOLUMEN ENSAYO:= ", 1},
    {"VOLUMEN CICLICO:= ", 1},
    {"MARCAS:= ", 1},
    {"TIEMPO DE ESTABILIZACION:= ", -1},
    {"CONSTANTE CONTADOR:= ", 3},
    {"IMPULSOS ENSAYO:= ", -1},
    {"VOLUMEN REAL DE ENSAYO:= ", 2},
    {"TIEMPO MAXIMO DE ENSAYO:= ", -1},
    {"VOLUMEN NECESARIO DE ENSAYO:= ", 2},
    {"LITROS DISPONIBLES:= ", 2},
    {"NUMERO DE CAPTURAS:= ", -1},
    {"TEMPERATURA MEDIA GASOMETRO:= ", 2},
    {"TEMPERATURA MEDIA ENTRADA BANCO:= ", 2},
    {"TEMPERATURA MEDIA SALIDA BANCO:= ", 2},
    {"PRESION MEDIA GASOMETRO:= ", 2},
    {"PERDIDA DE CARGA MEDIA CONTADOR 1:= ", 2},
    {"PERDIDA DE CARGA MEDIA CONTADOR 2:= ", 2},
    {"PERDIDA DE CARGA MEDIA CONTADOR 3:= ", 2},
    {"CAUDAL MEDIO:= ", 2},
    {"LECTURA INICIAL CONTADOR 1:= ", -1},
    {"LECTURA INICIAL CONTADOR 2:= ", -1},
    {"LECTURA INICIAL CONTADOR 3:= ", -1},
    {"LECTURA FINAL CONTADOR 1:= ", -1},
    {"LECTURA FINAL CONTADOR 2:= ", -1},
    {"LECTURA FINAL CONTADOR 3:= ", -1},
    {"VOLUMEN SIN CORREGIR CONTADOR 1:= ", 2},
    {"VOLUMEN SIN CORREGIR CONTADOR 2:= ", 2},
    {"VOLUMEN SIN CORREGIR CONTADOR 3:= ", 2},
    {"TEMPERATURA CONTADOR 1:= ", 2},
    {"TEMPERATURA CONTADOR 2:= ", 2},
    {"TEMPERATURA CONTADOR 3:= ", 2},
    {"TEMPERATURA GASOMETRO= ", 2},
    {"PRESION ABSOLUTA GASOMETRO:= ", 2},
    {"PRESION ABSOLUTA CONTADOR 1:= ", 2},
    {"PRESION ABSOLUTA CONTADOR 2:= ", 2},
    {"PRESION ABSOLUTA CONTADOR 3:= ", 2},
    {"VOLUMEN CORREGIDO CONTADOR 1:= ", 2},
    {"VOLUMEN CORREGIDO CONTADOR 2:= ", 2},
    {"VOLUMEN CORREGIDO CONTADOR 3:= ", 2},
    {"ERROR CONTADOR 1:= ", 2},
    {"ERROR CONTADOR 2:= ", 2},
    {"ERROR CONTADOR 3:= ", 2},
};
constexpr int linesWithoutResults = 12;

// Checks the labels and number formats of `count` lines of one block that
// starts at `first`; returns the values.
std::vector<double> checkBlock(const std::vector<std::string>& lines, std::size_t first, std::size_t count) {
    std::vector<double> values;
    EXPECT_GE(lines.size(), first + count);
    for (std::size_t n = 0; n < count && first + n < lines.size(); ++n) {
        const std::string& line = lines[first + n];
        const LogLine& want = fullBlock[n];
        const std::string label = want.label;
        EXPECT_EQ(line.substr(0, label.size()), label) << "line " << first + n + 1;
        const std::string value = line.substr(std::min(line.size(), label.size()));
        const std::string pattern =
            want.decimals < 0 ? "-?[0-9]+" : "-?[0-9]+\\.[0-9]{" + std::to_string(want.decimals) + "}";
        EXPECT_TRUE(std::regex_match(value, std::regex(pattern))) << "line " << first + n + 1 << ": " << line;
        values.push_back(std::atof(value.c_str()));
    }
    return values;
}

double shownNumber(int column, int line) { return std::atof(textAt(column, line, 6).c_str()); }

sim::SimSettings threeMeters() {
    sim::SimSettings s;
    s.meters[0].errorPercent = 0.80;
    s.meters[1].errorPercent = -0.50;
    s.meters[2].errorPercent = 1.60;
    // The bell cooler than the bench, the outlet warmer than the inlet, and
    // a bell pressure and losses as a real bench has them: the volume at
    // each meter is well away from the bell's own.
    s.bellTemperature = 19.6;
    s.inletTemperature = 21.4;
    s.outletTemperature = 24.2;
    s.bellPressureMbar = 6.5;
    s.meters[0].lossAt6000 = 1.9;
    s.meters[1].lossAt6000 = 1.6;
    s.meters[2].lossAt6000 = 1.7;
    return s;
}

const double trueError[4] = {0, 0.80, -0.50, 1.60};

TEST(AutomaticSequence, ThreeTestsFromTheTestsMenuFindEachMetersError) {
    AutoBench b(threeMeters());
    // Limits: tests 1 and 2 by the pair (-1.5 .. 0.5), test 3 by the tolerance 2.
    b.bench.testData.maxErrorText = "0.5";
    b.bench.testData.minErrorText = "-1.5";
    b.bench.testData.toleranceText = "2";
    b.bench.meanFlowRate[1] = 5000;  // a previous result, to be cleared
    b.bench.meterError[1][1] = 7.77;

    // F4, and ESC back to the main menu once the sequence is over.
    bool logWasOpen = false, escTyped = false;
    double sequenceEnd = 0;
    b.sim->keyboard.onIdle([&] {
        if (b.bench.automaticLog.isOpen()) logWasOpen = true;
        if (logWasOpen && !b.bench.automaticLog.isOpen() && !escTyped) {
            escTyped = true;
            sequenceEnd = b.seconds();
            b.sim->type(keys::esc);
        }
    });
    b.sim->type(keys::f(4));

    struct rusage before {}, after{};
    getrusage(RUSAGE_SELF, &before);
    const std::clock_t cpuStart = std::clock();
    runTestsMenu(b.bench);
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    getrusage(RUSAGE_SELF, &after);
    const double userSys = static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                           static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                           static_cast<double>(after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                           static_cast<double>(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    std::printf("[ benchmark ] automatic sequence: %.0f s of bench time in %.2f s CPU (getrusage %.2f s)\n",
                sequenceEnd, cpuSeconds, userSys);
    ASSERT_TRUE(escTyped) << "the sequence did not end";
    EXPECT_GT(sequenceEnd, 15 * 60.0);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(cpuSeconds, 10.0);  // under the sanitizers the figure says nothing
#endif

    // The results table: each meter's error within 0.05 % at every test,
    // coloured by its limits.
    const int expectedColour[4][4] = {{}, {0, yellow, white, yellow}, {0, yellow, white, yellow}, {0, white, white, white}};
    for (int t = 1; t <= 3; ++t) {
        for (int m = 1; m <= 3; ++m) {
            const int column = 5 + 7 * (m - 1);
            EXPECT_NEAR(shownNumber(column, t + 11), trueError[m], 0.05) << "test " << t << " meter " << m;
            EXPECT_NEAR(b.bench.meterError[t][m], trueError[m], 0.05) << "test " << t << " meter " << m;
            EXPECT_EQ(fgAt(column + 3, t + 11), expectedColour[t][m]) << "test " << t << " meter " << m;
            EXPECT_EQ(bgAt(column + 3, t + 11), magenta);
        }
        EXPECT_EQ(textAt(2, t + 11, 1), std::to_string(t));
    }
    // Mean flow rates and the test 3 flags in the rows.
    EXPECT_NEAR(b.bench.meanFlowRate[1], 6000, 60);
    EXPECT_NEAR(b.bench.meanFlowRate[2], 1200, 12);
    EXPECT_NEAR(b.bench.meanFlowRate[3], 40, 1);
    EXPECT_EQ(textAt(61, 14, 18), "  OK    OK    OK  ");
    EXPECT_NEAR(std::atof(textAt(39, 12, 5).c_str()), 21.4 + 2.8 / 3, 0.051);
    EXPECT_NEAR(std::atof(textAt(61, 12, 4).c_str()), 1.9, 0.15);
    // Footer mark cleared.
    EXPECT_EQ(fgAt(25, 23), black);

    // AUTOMATI.TXT: three full blocks in order, labels and formats as set.
    const std::vector<std::string> lines = b.logLines();
    ASSERT_EQ(lines.size(), 3 * fullBlock.size());
    const char* const known[3][11] = {
        {"ENSAYO:= 1", "CAUDAL:= 6000.0", "VOLUMEN ENSAYO:= 100.0", "VOLUMEN CICLICO:= 2.0", "MARCAS:= 1.0",
         "TIEMPO DE ESTABILIZACION:= 60", "CONSTANTE CONTADOR:= 2.000", "IMPULSOS ENSAYO:= 50",
         "VOLUMEN REAL DE ENSAYO:= 100.00", "TIEMPO MAXIMO DE ENSAYO:= 126", "VOLUMEN NECESARIO DE ENSAYO:= 220.00"},
        {"ENSAYO:= 2", "CAUDAL:= 1200.0", "VOLUMEN ENSAYO:= 50.0", "VOLUMEN CICLICO:= 2.0", "MARCAS:= 1.0",
         "TIEMPO DE ESTABILIZACION:= 30", "CONSTANTE CONTADOR:= 2.000", "IMPULSOS ENSAYO:= 25",
         "VOLUMEN REAL DE ENSAYO:= 50.00", "TIEMPO MAXIMO DE ENSAYO:= 315", "VOLUMEN NECESARIO DE ENSAYO:= 66.00"},
        {"ENSAYO:= 3", "CAUDAL:= 40.0", "VOLUMEN ENSAYO:= 10.0", "VOLUMEN CICLICO:= 2.0", "MARCAS:= 1.0",
         "TIEMPO DE ESTABILIZACION:= 15", "CONSTANTE CONTADOR:= 2.000", "IMPULSOS ENSAYO:= 5",
         "VOLUMEN REAL DE ENSAYO:= 10.00", "TIEMPO MAXIMO DE ENSAYO:= 1890", "VOLUMEN NECESARIO DE ENSAYO:= 11.18"},
    };
    for (int t = 1; t <= 3; ++t) {
        const std::size_t first = (t - 1) * fullBlock.size();
        for (std::size_t n = 0; n < 11; ++n) EXPECT_EQ(lines[first + n], known[t - 1][n]);
        const std::vector<double> v = checkBlock(lines, first, fullBlock.size());
        ASSERT_EQ(v.size(), fullBlock.size());
        // 12 litres available, 13 captures, 14..20 means, 21 mean flow
        EXPECT_GT(v[12], 0) << "no sample sets in test " << t;
        EXPECT_NEAR(v[13], 19.6, 0.02);
        EXPECT_NEAR(v[14], 21.4, 0.02);
        EXPECT_NEAR(v[15], 24.2, 0.02);
        EXPECT_NEAR(v[16], 6.5, 0.02);
        // 22..27 the channel values: the last one a whole count of pulses after the first
        for (int m = 1; m <= 3; ++m) EXPECT_GT(v[24 + m - 1], v[21 + m - 1]);
        // 31..38 the conditions at the meters, as the bench has them
        for (int m = 1; m <= 3; ++m) {
            EXPECT_NEAR(v[30 + m - 1], 21.4 + m * 2.8 / 3, 0.02) << "test " << t;
            EXPECT_NEAR(v[35 + m - 1], 1013 + 6.5 - (m > 1 ? v[17] : 0) - (m > 2 ? v[18] : 0), 0.011);
        }
        EXPECT_NEAR(v[33], 19.6, 0.02);
        EXPECT_NEAR(v[34], 1019.5, 0.02);
        for (int m = 1; m <= 3; ++m) {
            const double uncorrected = v[27 + m - 1], corrected = v[38 + m - 1], error = v[41 + m - 1];
            // the correction matters here: more than 0.3 % on every meter
            EXPECT_GT(std::fabs(corrected / uncorrected - 1), 0.003) << "test " << t << " meter " << m;
            EXPECT_NEAR(error, trueError[m], 0.05) << "test " << t << " meter " << m;
            EXPECT_NEAR(error, b.bench.meterError[t][m], 0.0051);
        }
    }

    // Valves: V2 and the test's line before each test, the line closed after
    // its results, V8 pulsed before test 3, everything off at the end.
    EXPECT_EQ(b.outputCommands(),
              (std::vector<std::string>{"#021101", "#021201", "#021200", "#021101", "#021301", "#021300", "#021701",
                                        "#021700", "#021101", "#021401", "#021400", "#020000"}));
}

}  // namespace

// A meter 15 % off is more likely a wrong cyclic volume than a meter's error:
// its errors blink in the results table and a box after the sequence (every
// valve off by then) names where to look.
TEST(AutomaticSequence, ErrorsBeyondTenPercentAreMarkedAndNamedInABox) {
    sim::SimSettings s;
    s.meters[1].errorPercent = 15.0;
    AutoBench b(s);
    std::string rows[4], box;
    int stage = 0;
    bool valvesOffAtBox = false;
    b.sim->keyboard.onIdle([&] {
        if (stage == 0 && b.bench.automaticLog.isOpen()) stage = 1;
        if (stage == 1 && !b.bench.automaticLog.isOpen()) stage = 2;
        if (stage == 3 && textAt(20, 11, 41).find("ERROR BEYOND") == std::string::npos) {
            // the box has gone: the results table as it stays
            for (int t = 1; t <= 3; ++t) rows[t] = textAt(5, t + 11, 21);
            stage = 4;
            b.sim->type(keys::esc);
        }
    });
    ScreenWatch watch(
        b.sim->clock, [&] { return stage == 2 && textAt(20, 11, 41).find("ERROR BEYOND 10 %") != std::string::npos; },
        [&] {
            for (int line = 9; line <= 16; ++line) box += textAt(20, line, 41) + "\n";
            valvesOffAtBox = !b.model().valveOpen(Valve::V2) && !b.model().valveOpen(Valve::V3);
            stage = 3;
            b.sim->type(keys::esc);  // closes the box
        });
    b.sim->type(keys::f(4));
    runTestsMenu(b.bench);
    ASSERT_EQ(stage, 4) << box;
    EXPECT_NE(box.find("T1 M2 T2 M2 T3 M2"), std::string::npos) << box;
    EXPECT_NE(box.find("CHECK THE METER'S PULSE OUTPUT"), std::string::npos) << box;
    EXPECT_TRUE(valvesOffAtBox);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_NEAR(std::atof(rows[t].substr(7, 6).c_str()), 15.0, 0.05) << rows[t];
        EXPECT_TRUE(blinkAt(16, t + 11)) << "test " << t;
        EXPECT_EQ(fgAt(16, t + 11), 14);
        EXPECT_FALSE(blinkAt(9, t + 11)) << "meter 1 is within 10 %";
    }
}
