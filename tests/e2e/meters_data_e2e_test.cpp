// The real program in a terminal of 80 x 25 on the simulated bench, as an
// operator uses the METERS DATA screen: a serial number typed, the meter data
// fetched from the simulated hand-held terminal, the operator typed, F1, END
// OF PROGRAM; DATOS.DAT then holds what the screen showed.
#include "e2e/e2e_bench_folder.h"
#include "e2e/tmux_screen.h"
#include "state/settings_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

MetersData metersDataIn(const fs::path& folder) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    MetersData d;
    loadMetersData(d);
    fs::current_path(previous);
    return d;
}

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(EndToEnd, MetersDataImportedFromTheHandHeldTerminalAndSaved) {
    E2eBenchFolder bench;
    const MetersData installed = metersDataIn(bench.path);
    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --speed 20");
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(36, 3, 9) == "MAIN MENU"; }, 60))
        << tmux.plainText();
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(33, 2, 14) == "AUTOMATIC TEST"; }, 10));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& s) { return s.text(33, 3, 13) == "  METERS DATA"; }, 10));
    TerminalScreen s = tmux.capture();
    EXPECT_EQ(s.text(4, 14, 20), "SERIAL NUMBER......:");
    EXPECT_EQ(s.at(4, 14).fg, 14);
    EXPECT_EQ(s.text(28, 14, 11), installed.meterSerialNumber[1].str());
    EXPECT_EQ(s.at(28, 14).fg, 15);
    EXPECT_EQ(s.at(28, 14).bg, 1);
    EXPECT_EQ(s.text(1, 25, 12), "  F1-GO BACK");
    EXPECT_EQ(s.at(1, 25).bg, 7);

    // Down to SERIAL NUMBER of meter 1 (field 9), a new one typed over it.
    for (int i = 0; i < 9; ++i) tmux.sendKeys({"Down"});
    tmux.sendKeys({"Escape", "TYPED-SN-1", "Enter"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 14, 11) == "TYPED-SN-1 "; }, 10));

    // F3 on the next field: the simulated terminal's meter data replace the
    // seven meter fields of each meter.
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitFor(
        [](const TerminalScreen& t) {
            return t.text(28, 14, 15) == "SIM00001       " && t.text(60, 14, 8) == "SIM00003" &&
                   t.text(44, 16, 8) == "TEST LAB";
        },
        20))
        << tmux.plainText();
    s = tmux.capture();
    EXPECT_EQ(s.text(28, 8, 3), "G4 ");
    EXPECT_EQ(s.text(44, 10, 7), "SIM-G4 ");
    EXPECT_EQ(s.text(60, 18, 2), "2 ");
    EXPECT_EQ(s.text(28, 20, 4), "0.5 ");
    EXPECT_EQ(s.at(60, 14).fg, 15);
    EXPECT_EQ(s.text(24, 22, static_cast<int>(installed.operatorName.length())), installed.operatorName.str())
        << "kept";

    // Now on field 11: down to OPERATOR (field 21), typed, then F1 and END OF PROGRAM.
    for (int i = 0; i < 10; ++i) tmux.sendKeys({"Down"});
    tmux.sendKeys({"Escape", "E2E OPERATOR", "Enter"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(24, 22, 12) == "E2E OPERATOR"; }, 10));
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(33, 2, 14) == "AUTOMATIC TEST"; }, 10));
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(36, 3, 9) == "MAIN MENU"; }, 10));
    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);

    const MetersData d = metersDataIn(bench.path);
    MetersData expected = installed;
    for (std::size_t m = 1; m <= 3; ++m) {
        expected.meterType[m] = "G4";
        expected.meterModel[m] = "SIM-G4";
        expected.meterManufacturer[m] = "SIMULATED";
        expected.meterSerialNumber[m] = "SIM0000" + std::to_string(m);
        expected.meterCustomer[m] = "TEST LAB";
        expected.meterCyclicVolumeText[m] = "2";
        expected.maxPressureText[m] = "0.5";
    }
    expected.operatorName = "E2E OPERATOR";
    EXPECT_EQ(d, expected);
    const std::string answer = fileText(bench.path / "TEMP.TXT");
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.back(), '\x04');
    EXPECT_EQ(answer.rfind("#BL\r\n", 0), 0u);
}
