// The program from start-up to END OF PROGRAM on the simulated bench: the
// order of the start-up steps, and a missing settings file ending it before
// the counter board is touched.
#include "shell/program.h"

#include "hardware/serial_driver.h"
#include "platform/runtime_error.h"
#include "platform/text_number.h"
#include "support/bench_folder.h"
#include "support/sim_bench.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace platform;
namespace k = platform::keys;

namespace {
void installSettingsFiles(const char* except = "") {
    for (const char* f : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT"})
        if (std::string(f) != except)
            std::filesystem::copy_file(std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / f, f);
}

std::size_t firstEvent(const sim::BenchModel& model, const std::string& text) {
    const auto& e = model.events();
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i].text.find(text) != std::string::npos) return i;
    return e.size();
}
}  // namespace

TEST(StartUp, StepsInTheirOrderThenTheMainMenu) {
    BenchFolder folder;
    installSettingsFiles();
    sim::SimSettings settings;
    settings.startLitres = 200;  // the bell must be filled at start-up
    SimBench sim(settings);
    auto benchPtr = std::make_unique<BenchState>();
    BenchState& bench = *benchPtr;

    bool menuSeen = false;
    std::string sentBeforeMenu;
    sim.keyboard.onIdle([&] {
        if (menuSeen || textAt(36, 3, 9) != "MAIN MENU") return;
        menuSeen = true;
        sentBeforeMenu = sim.model.moduleLine().sentByProgram();
        EXPECT_FALSE(bench.endRequested);
        sim.type(k::f(4));
    });
    EXPECT_EQ(runBenchProgram(bench, Installation{}), 0);
    ASSERT_TRUE(menuSeen);
    EXPECT_TRUE(bench.endRequested);

    // Nothing reaches the bench in the half second after the line is opened.
    const auto& events = sim.model.events();
    ASSERT_FALSE(events.empty());
    EXPECT_GE(events.front().us, 500000) << events.front().text;
    // The counter board is programmed and reset before the bell is filled.
    const std::size_t reset = firstEvent(sim.model, "meter channels reset");
    const std::size_t filling = firstEvent(sim.model, "V1 open");
    EXPECT_LT(reset, filling);
    EXPECT_LT(filling, events.size()) << "the bell was filled";
    // The three pressure-loss zeros are the last exchanges before the menu,
    // after the filling; END OF PROGRAM sends V0.
    const std::string zeros = "#011\r#012\r#013\r";
    ASSERT_GE(sentBeforeMenu.size(), zeros.size());
    EXPECT_EQ(sentBeforeMenu.substr(sentBeforeMenu.size() - zeros.size()), zeros);
    EXPECT_EQ(sim.model.moduleLine().sentByProgram(), sentBeforeMenu + "#020000\r");
    // The span factors come from SPAN.DAT.
    for (std::size_t i = 1; i <= 8; ++i) {
        EXPECT_FALSE(bench.spanText[i].str().empty()) << i;
        EXPECT_EQ(bench.spanFactor[i], textToReal(bench.spanText[i].str())) << i;
    }
    EXPECT_NE(bench.pulsesText[11].str(), "") << "TABLA.DAT was loaded";
    closePort(bench.modulePort);
    portByIrqLine[4] = nullptr;
}

TEST(StartUp, AMissingSettingsFileEndsItBeforeTheCounterBoard) {
    for (const char* missing : {"DATOS.DAT", "TABLA.DAT", "ENSAYOS.DAT"}) {
        SCOPED_TRACE(missing);
        BenchFolder folder;
        installSettingsFiles(missing);
        SimBench sim;
        auto benchPtr = std::make_unique<BenchState>();
        int code = 0;
        std::string file;
        try {
            runBenchProgram(*benchPtr, Installation{});
        } catch (const RunTimeError& error) {
            code = error.code;
            file = error.file;
        }
        EXPECT_EQ(code, 2);
        EXPECT_EQ(file, missing);
        EXPECT_EQ(firstEvent(sim.model, "board"), sim.model.events().size()) << "the board was touched";
        EXPECT_TRUE(sim.model.moduleLine().sentByProgram().empty());
        EXPECT_TRUE(benchPtr->modulePortOpen) << "the module line was opened first";
        closePort(benchPtr->modulePort);
        portByIrqLine[4] = nullptr;
    }
}
