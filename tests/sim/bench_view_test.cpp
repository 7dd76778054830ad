// What a person sees of the simulated bench: the operator's view beside the
// screen, the event log and the trace file.
#include "sim/bench_model.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

TEST(SimView, OperatorSeesBellLevelValvesFlowAndIndexes) {
    SimBench bench;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(bench.model.operatorView(), (Lines{"BELL    -4.00 L FULL", "FLOW      0.0 l/h", "ALL VALVES CLOSED",
                                                 "METER 1     120.37 L", "METER 2     304.55 L",
                                                 "METER 3      86.12 L"}));
    bench.model.setOutput(Valve::V2, true);
    bench.model.setOutput(Valve::V3, true);
    bench.model.settings().meters[2].present = false;
    bench.run(60);
    const Lines view = bench.model.operatorView();
    ASSERT_EQ(view.size(), 6u);
    EXPECT_EQ(view[0], "BELL    96.00 L ");
    EXPECT_EQ(view[1], "FLOW   6000.0 l/h");
    EXPECT_EQ(view[2], "OPEN V2 V3");
    EXPECT_EQ(view[3], "METER 1 " + std::string(10 - 6, ' ') + sim::BenchModel::indexText(bench.model.meterIndex(1)) + " L");
    EXPECT_EQ(view[5], "METER 3  (empty)");
    for (const std::string& line : view) EXPECT_LE(line.size(), 28u);
}

TEST(SimView, IndexReadsLikeTheMetersDrum) {
    EXPECT_EQ(sim::BenchModel::indexText(120.379), "120.37");
    EXPECT_EQ(sim::BenchModel::indexText(0), "0.00");
}

// The side panel shows each index as the operator can type it into a
// readings field of 6 characters, without rounding up what the drum shows.
TEST(SimView, IndexFitsTheReadingsFieldWithAllTheDigitsItTakes) {
    const struct {
        double litres;
        const char* shown;
    } cases[] = {{86.129, "86.12"},     {999.999, "999.99"}, {1000.0, "1000.0"}, {1234.56, "1234.5"},
                 {9999.99, "9999.9"}, {10000.7, "10000"},  {123456.9, "123456"}};
    for (const auto& c : cases) EXPECT_EQ(sim::BenchModel::typableIndexText(c.litres), c.shown) << c.litres;
    sim::SimSettings s;
    s.meters[1].indexLitres = 1234.567;
    SimBench bench(s);
    EXPECT_EQ(bench.model.operatorView()[4], "METER 2     1234.5 L");
    for (const std::string& line : bench.model.operatorView()) EXPECT_LE(line.size(), 21u) << line;  // 104 columns
}

TEST(SimView, EventLogHasValveChangesAtTheTimeTheCommandArrives) {
    SimBench bench;
    sim::SimSerialLine& line = bench.model.moduleLine();
    for (char c : std::string("#021101\r")) line.transmit(static_cast<std::uint8_t>(c));
    bench.run(0.1);
    ASSERT_FALSE(bench.model.events().empty());
    const sim::SimEvent& e = bench.model.events().back();
    EXPECT_EQ(e.text, "V2 open");
    EXPECT_EQ(e.us, 8 * line.byteUs());
    bench.model.setOutput(Valve::V5, true);  // V5, 40 l/h: a pulse every 3 minutes
    bench.run(200);
    EXPECT_TRUE(bench.model.logged("meter 1 pulse "));
    bench.model.clearEvents();
    EXPECT_TRUE(bench.model.events().empty());
}

// One long step of the clock (a delay of 40 s with the high line open): the
// three meters' pulses and the zero mark come out in time order, each pulse
// at the instant the bell stood at the count its channel took.
TEST(SimView, EventLogIsInTimeOrderWithEachPulseAtItsInstant) {
    SimBench bench;
    sim::BenchModel& m = bench.model;
    m.setOutput(Valve::V2, true);  // V2
    m.setOutput(Valve::V3, true);  // V3, 6000 l/h
    bench.run(40);
    const std::vector<sim::SimEvent>& events = m.events();
    std::size_t pulses = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].text);
        EXPECT_LE(events[i - 1].us, events[i].us);
        const std::size_t at = events[i].text.find(" pulse ");
        if (at == std::string::npos) continue;
        ++pulses;
        const double litres = -4 + 6000.0 * static_cast<double>(events[i].us) / 3.6e9;
        EXPECT_NEAR(std::stod(events[i].text.substr(at + 7)), m.countAt(litres), 1.0);
    }
    EXPECT_GT(pulses, 90u);
    EXPECT_TRUE(m.logged("bell at zero mark"));
}

TEST(SimView, TraceFileGetsEveryEventAsALine) {
    char path[] = "/tmp/simtrace-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        sim::SimSettings s;
        s.traceFile = path;
        SimBench bench(s);
        bench.model.setOutput(Valve::V6, true);  // V6
        bench.run(3);
        bench.model.allOutputsOff();
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    EXPECT_EQ(text,
              "       0.000  V6 open\n"
              "       2.400  bell at zero mark\n"
              "       3.000  all outputs off\n"
              "       3.000  V6 closed\n");
}

}  // namespace
