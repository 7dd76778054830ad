// The real program in a terminal of 80 x 25 on the simulated bench: both
// calibration screens behind the access key, end to end, with what they
// leave in TABLA.DAT and SPAN.DAT.
#include "e2e/tmux_screen.h"
#include "sim/bell_scale.h"
#include "sim/sim_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// A bench folder with the installed files and a SIMBENCH.INI of a bell that
// needs calibrating, let down fast through V6.
struct CalibrationFolder {
    fs::path path;
    // mkdtemp replaces the XXXXXX inside pattern with the name it made, so path is set only after
    // that call has succeeded.
    CalibrationFolder() {
        std::string pattern = (fs::temp_directory_path() / "gasbench-e2e-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
        for (const char* f : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT", "GASBENCH.CFG"})
            fs::copy_file(fs::path(GASBENCH_SOURCE_DIR) / "data" / f, path / f);
        // SIMBENCH.INI is not among the copied files, so the bench gets just these two settings
        // and nothing from an installed one.
        std::ofstream ini(path / "SIMBENCH.INI");
        ini << "bell.slopes = " << slopes << "\n"
            << "bell.ventFlow = 60000\n";
    }
    ~CalibrationFolder() {
        // The error_code form of remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const char* name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // One string feeds both SIMBENCH.INI and the expected pulses further down, so the two cannot
    // drift apart.
    static constexpr const char* slopes = "998 1011.5 1008 1002 1008 1008.5 1004 1005.5 1011.5 1005";
};

// Reads a length-prefixed string: the byte at offset is the length and the text follows it. The
// bytes 4, 1.05 give "1.05". The cast keeps a length above 127 from turning negative.
std::string cell(const std::string& record, std::size_t offset) {
    return record.substr(offset + 1, static_cast<unsigned char>(record[offset]));
}

// Takes one byte of text as one screen cell, so it suits ASCII text only.
void expectCells(const TerminalScreen& s, int column, int line, const std::string& text, int fg, int bg) {
    EXPECT_EQ(s.text(column, line, static_cast<int>(text.size())), text) << "at " << column << "," << line;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        EXPECT_EQ(s.at(column + i, line).fg, fg) << text << " column " << column + i;
        EXPECT_EQ(s.at(column + i, line).bg, bg) << text << " column " << column + i;
    }
}

bool showsMainMenu(const TerminalScreen& s) {
    return s.text(36, 3, 9) == "MAIN MENU" && s.text(31, 16, 19) == "SENSORS CALIBRATION";
}

}  // namespace

TEST(EndToEnd, BothCalibrationsBehindTheAccessKey) {
    CalibrationFolder bench;
    TmuxSession tmux(bench.path.string(), std::string(GASBENCH_BINARY) + " --speed 20");
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 30)) << tmux.plainText();

    // F2 and the access key: the table of the installed TABLA.DAT.
    tmux.sendKeys({"F2"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 12, 22) == "    ENTER THE PASSWORD"; }, 10));
    tmux.sendKeys({"K"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(27, 3, 23) == " ELECTRONIC CALIBRATION"; }, 10));
    // A capture is a snapshot: s has to be taken again after the keys change the screen.
    TerminalScreen s = tmux.capture();
    expectCells(s, 27, 3, " ELECTRONIC CALIBRATION", 15, 5);
    EXPECT_EQ(s.text(26, 2, 1), "╔");
    EXPECT_EQ(s.text(54, 4, 1), "╝");
    expectCells(s, 20, 7, "POSITION(L.)         PULSES  ", 14, 1);
    expectCells(s, 15, 10, " 1        0                    0", 15, 1);
    expectCells(s, 15, 20, "11      500               500600", 15, 1);
    expectCells(s, 1, 25, " F1-", 4, 7);
    expectCells(s, 63, 25, "START PROCEDURE", 0, 7);
    EXPECT_TRUE(tmux.cursorVisible());

    // F7: START PROCEDURE down to the eleventh mark, then Y.
    tmux.sendKeys({"F7"});
    auto asked = [](const TerminalScreen& t) {
        return t.text(15, 22, 44) == "DO YOU WANT TO VALIDATE THESE RESULTS (Y/N)?";
    };
    ASSERT_TRUE(tmux.waitFor(asked, 60)) << tmux.plainText();
    s = tmux.capture();
    expectCells(s, 15, 22, "DO YOU WANT TO VALIDATE THESE RESULTS (Y/N)?", 3, 1);
    sim::BellScale scale;
    sim::SimSettings settings;
    // An empty string means the setting was accepted. Parsing the slopes as a setting gives the
    // expected values the same numbers the bench was given.
    ASSERT_EQ(sim::applySimSetting(settings, "bell.slopes", CalibrationFolder::slopes), "");
    scale.slopes = settings.segmentSlopes;
    // Twelve places, with 0 unused, so that the index is the mark number 1 to 11.
    std::string counts[12];
    for (int k = 1; k <= 11; ++k) {
        // lround gives an integer, so to_string writes no decimals; floor has already dropped the
        // fraction.
        counts[k] = std::to_string(std::lround(std::floor(scale.pointCounts(k))));
        // Mark k stands on line k + 9, right-aligned in nine columns from 38: six digits get three
        // blanks and fill columns 41 to 46.
        expectCells(s, 38, k + 9, std::string(9 - counts[k].size(), ' ') + counts[k], 14, 1);
    }
    EXPECT_FALSE(tmux.cursorVisible());
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 20)) << tmux.plainText();
    const std::string table = bench.file("TABLA.DAT");
    // 198 bytes are 22 cells of 9: eleven positions, then eleven pulse counts from offset 99. Mark
    // 3 has its position, 100, at offset 18 and its count at 117.
    ASSERT_EQ(table.size(), 198u);
    for (std::size_t k = 1; k <= 11; ++k) {
        EXPECT_EQ(cell(table, 9 * (k - 1)), std::to_string(50 * (k - 1)));
        EXPECT_EQ(cell(table, 99 + 9 * (k - 1)), counts[k]);
    }

    // F3 and the access key: the live values, MODIFY of the first span, F1.
    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(28, 12, 22) == "    ENTER THE PASSWORD"; }, 10));
    tmux.sendKeys({"K"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(54, 11, 4) == "5.00"; }, 10)) << tmux.plainText();
    s = tmux.capture();
    expectCells(s, 28, 3, "  SENSORS CALIBRATION ", 15, 5);
    expectCells(s, 20, 7, "SENSOR               SPAN         V.N.C      V.C.", 14, 1);
    EXPECT_EQ(s.text(10, 15, 25), "OIL TEMPERATURE (ºC)....:");  // º: one cell, two bytes of UTF-8
    // Column 27 is the º itself, 17 cells after column 10. expectCells would count this label as
    // 26 cells instead of 25.
    EXPECT_EQ(s.at(27, 15).fg, 15);
    expectCells(s, 41, 11, "1", 14, 1);
    expectCells(s, 65, 11, "5.00", 14, 1);
    expectCells(s, 41, 25, "F3-", 4, 7);
    EXPECT_FALSE(tmux.cursorVisible());

    tmux.sendKeys({"F3"});
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(70, 23, 9) == "F1-->EXIT"; }, 10));
    s = tmux.capture();
    EXPECT_TRUE(s.at(70, 23).blink);
    EXPECT_EQ(s.at(70, 23).fg, 14);
    // BSpace takes away the old 1 before 1.05 is typed. This F1 ends only the editing and stays on
    // the calibration screen.
    tmux.sendKeys({"BSpace", "1", ".", "0", "5", "Enter", "F1"});
    // The corrected value follows the new span at once: 5.00 x 1.05 = 5.25.
    ASSERT_TRUE(tmux.waitFor([](const TerminalScreen& t) { return t.text(65, 11, 4) == "5.25"; }, 10)) << tmux.plainText();
    EXPECT_EQ(tmux.capture().text(70, 23, 9), "         ");
    EXPECT_EQ(cell(bench.file("SPAN.DAT"), 0), "1") << "SPAN.DAT waits for F1";
    tmux.sendKeys({"F1"});
    ASSERT_TRUE(tmux.waitFor(showsMainMenu, 10));
    const std::string spans = bench.file("SPAN.DAT");
    // Eight cells of 7 bytes, one per span; the loop below checks that the other seven kept their
    // 1.
    ASSERT_EQ(spans.size(), 56u);
    EXPECT_EQ(cell(spans, 0), "1.05");
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(cell(spans, 7 * i), "1");

    tmux.sendKeys({"F4"});
    ASSERT_TRUE(tmux.waitForExit(20));
    EXPECT_EQ(tmux.exitStatus(), 0);
}
