// The sampling of an automatic run on the simulated bench, as the module
// line and AUTOMATI.TXT show it: one status query per pass, a scan of the
// analog inputs every fourth pass, at most 50 sample sets averaged, and
// none at all in a run of fewer than four passes.
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string logValue(const std::vector<std::string>& lines, std::size_t n, const std::string& label) {
    if (n > lines.size() || lines[n - 1].rfind(label, 0) != 0) return "<" + label + " not on line " + std::to_string(n) + ">";
    return lines[n - 1].substr(label.size());
}

TEST(AutomaticSampling, AScanOfTheSensorsEveryFourthPassAndAtMost50SetsAveraged) {
    SingleRun r{sim::SimSettings()};  // test 1: about 60 s of counting, well over 200 passes
    r.run(1);
    const std::string& sent = r.b.model().moduleLine().sentByProgram();
    const std::size_t passes = occurrences(sent, "$026\r");  // the one status query of each pass
    const std::size_t scans = occurrences(sent, "#010\r");   // the first of the eight analog queries
    EXPECT_EQ(occurrences(sent, "#017\r"), scans);
    EXPECT_GT(scans, 50u) << "too short a run to reach the 50 sets";  // sensors still read after the 50th set
    EXPECT_EQ(scans, passes / 4);
    const std::vector<std::string> lines = r.b.logLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(logValue(lines, 13, "NUMERO DE CAPTURAS:= "), std::to_string(std::min<std::size_t>(scans, 50)));
}

TEST(AutomaticSampling, FewerThanFourPassesTakeNoSampleSetAndKeepTheLiveValues) {
    sim::SimSettings s;
    for (auto& meter : s.meters) meter.marks = 10;  // a pulse every 0.2 L: a change at every pass
    SingleRun r(s);
    // One pulse to count (0.2 L of a 0.2 L cyclic volume with one mark, as
    // the meters give them): the first change starts the count and the
    // next ends it, within three passes. The flow rate of the test data
    // gives the time limit: 3 s (the line still gives 6000 l/h).
    r.b.bench.testData.flowRateText[1] = "600";
    r.b.bench.testData.testVolumeText[1] = "0.2";
    r.b.bench.testData.cyclicVolumeText = "0.2";
    r.b.bench.testData.marksText = "1";
    readAnalogInputs(r.b.bench);  // the tests menu has read the sensors: the live values are readings
    r.b.model().moduleLine().clearSentLog();
    for (std::size_t n = 1; n <= 8; ++n) r.b.bench.sensorValue[n] = 10.0 * static_cast<double>(n) + 0.37;
    const Array1<double, 8> live = r.b.bench.sensorValue;
    r.run(1);
    const std::string& sent = r.b.model().moduleLine().sentByProgram();
    EXPECT_LT(occurrences(sent, "$026\r"), 4u);
    EXPECT_EQ(occurrences(sent, "#010\r"), 0u);
    const std::vector<std::string> lines = r.b.logLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(logValue(lines, 8, "IMPULSOS ENSAYO:= "), "1");
    EXPECT_EQ(logValue(lines, 13, "NUMERO DE CAPTURAS:= "), "0");
    // the means are the live values as they were: bell temperature, inlet,
    // outlet, bell pressure, the three losses
    const int sensorOfLine[] = {6, 7, 8, 1, 2, 3, 4};
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(lines[static_cast<std::size_t>(13 + n)].substr(lines[static_cast<std::size_t>(13 + n)].find("= ") + 2),
                  formatReal(live[static_cast<std::size_t>(sensorOfLine[n])], 0, 2))
            << lines[static_cast<std::size_t>(13 + n)];
}

// Flow samples at most every 3 seconds, 50 at most: a line flow that drops
// after 120 s of measuring gives 40 samples before and 10 after the drop
// (the counter's gate of 4 s shows the whole drop from the third sample on).
// The table of 0.001 L a count makes every flow reading a whole number of
// 0.9 l/h, so the one decimal on screen is the reading itself.
TEST(AutomaticSampling, FlowSampledEveryThreeSecondsUpTo50) {
    sim::SimSettings s;
    s.lineFlow[0] = 2000;
    SingleRun r(s);
    r.b.bench.testData.flowRateText[1] = "2000";  // a limit of 378 s; about 240 s of measuring
    for (int k = 1; k <= 11; ++k) r.b.bench.pulsesText[k] = std::to_string(50000 * (k - 1));
    std::vector<double> shownAtEveryThirdSecond;
    int lastElapsed = -1;
    EveryStep operatorLooks(r.b.sim->clock, [&] {
        if (textAt(26, 19, 20) != "ACTUAL TEST TIME.(s)") return;
        const int elapsed = std::atoi(textAt(47, 19, 5).c_str());
        if (elapsed == lastElapsed) return;
        lastElapsed = elapsed;
        if (elapsed > 0 && elapsed % 3 == 0) shownAtEveryThirdSecond.push_back(std::atof(textAt(47, 14, 8).c_str()));
        if (elapsed == 120) r.b.model().settings().lineFlow[0] = 1000;
    });
    r.run(1);
    ASSERT_GE(shownAtEveryThirdSecond.size(), 60u);
    // (the bell's 1001.2 counts a litre against the table's 1000: 2002.4 and 1001.2 l/h)
    EXPECT_NEAR(shownAtEveryThirdSecond[39] - shownAtEveryThirdSecond[42], 1001.2, 2) << "the whole drop by sample 43";
    EXPECT_NEAR(shownAtEveryThirdSecond[38], shownAtEveryThirdSecond[39], 1) << "sample 40 before the drop";
    double sum = 0;
    for (std::size_t n = 0; n < 50; ++n) sum += shownAtEveryThirdSecond[n];
    const std::vector<std::string> lines = r.b.logLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(logValue(lines, 21, "CAUDAL MEDIO:= "), formatReal(sum / 50, 0, 2));
}


// The flow counter holds the count of its last whole gate of 4 s. With no
// stabilisation time the first flow sample would come about 4 s after the
// line opened, from a gate that may have begun before it: such samples are
// left out, as in the manual test. The line opens at each second of the
// counter's gate in turn.
TEST(AutomaticSampling, NoStabilisationTimeLeavesOutTheGatesBeforeTheLineOpened) {
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(std::to_string(phase) + " s later in the gate");
        SingleRun r{sim::SimSettings()};
        r.b.bench.testData.stabilisationTimeText[1] = "0";
        r.b.sim->run(phase);
        r.run(1);
        const std::vector<std::string> lines = r.b.logLines();
        ASSERT_EQ(lines.size(), 44u);
        EXPECT_NEAR(std::atof(logValue(lines, 21, "CAUDAL MEDIO:= ").c_str()), 6000, 6);
    }
}

}  // namespace
