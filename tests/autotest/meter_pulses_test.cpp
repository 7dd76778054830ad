// Counting meter pulses on the simulated bench: meters that pulse several
// times between two passes of the measuring loop, meters whose pulses cannot
// be told apart, and the slow meters whose log must stay as it always was.
#include "autotest/automatic_run.h"
#include "auto_bench.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace platform;

namespace {

// The whole F4 sequence as the tests menu runs it, AUTOMATI.TXT included.
void runSequence(AutoBench& b) { runAutomaticSequence(b.bench); }

std::string fileText(const std::filesystem::path& path) {
    FileBytes bytes = readBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

std::filesystem::path golden(const char* name) {
    return std::filesystem::path(GASBENCH_SOURCE_DIR) / "tests" / "autotest" / "golden" / name;
}

// The installed demo (2 L, one mark) and meters of 1.2 L count one pulse per
// change at every flow: their AUTOMATI.TXT is byte for byte the one the
// bench has always written.
TEST(MeterPulses, SlowMetersLogExactlyAsBefore) {
    struct Case {
        const char* file;
        double cyclic;
        const char* cyclicText;
    };
    for (const Case& c : {Case{"DEMO.TXT", 2, "2"}, Case{"CYCLIC12.TXT", 1.2, "1.2"}}) {
        sim::SimSettings s;
        for (sim::SimMeter& m : s.meters) m.cyclicLitres = c.cyclic;
        AutoBench b(s);
        b.bench.testData.cyclicVolumeText = c.cyclicText;
        runSequence(b);
        EXPECT_EQ(fileText("AUTOMATI.TXT"), fileText(golden(c.file))) << c.file;
    }
}

}  // namespace
