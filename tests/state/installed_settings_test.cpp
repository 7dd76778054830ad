// The settings files installed with the program in data/ (all but TABLA.DAT,
// which belongs to the simulated bell). They are made by the save functions
// from the records below:
//   gasbench_tests --gtest_also_run_disabled_tests
//       --gtest_filter='InstalledSettings.DISABLED_WriteIntoData'
// and the ordinary test checks that the committed files are exactly those.
#include "state/settings_files.h"

#include "support/bench_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string dataFolder = std::string(GASBENCH_SOURCE_DIR) + "/data/";

// Three G4 diaphragm meters of a demo customer.
MetersData demoMetersData() {
    MetersData d;
    for (int m = 1; m <= 3; ++m) {
        d.meterType[m] = "G4 DIAPHRAGM";
        d.meterModel[m] = "DM-G4 2L";
        d.meterManufacturer[m] = "METERWORKS";
        d.meterSerialNumber[m] = "MW21-00471" + std::to_string(m);
        d.meterCustomer[m] = "CITY GAS CO.";
        d.meterCyclicVolumeText[m] = "2";
        d.maxPressureText[m] = "0.5";
    }
    d.operatorName = "DEMO OPERATOR";
    d.testDate = "22/12/26";
    d.remarks = "DEMO METERS FOR THE SIMULATED BENCH";
    return d;
}

// G4 diaphragm meters of 2 L with one pulse per cycle: QMAX 6000 l/h,
// 0.2 QMAX 1200 l/h, QMIN 40 l/h. The air used in the stabilisation and the
// test volume fit the 500 L bell: test 1 needs (6000/3600 x 60 + 100) x 1.1
// = 220 L; test 3 runs 15 minutes.
TestData demoTestData() {
    TestData d;
    d.cyclicVolumeText = "2";
    d.marksText = "1";
    const char* flow[3] = {"6000", "1200", "40"};
    const char* volume[3] = {"100", "50", "10"};
    const char* stabilisation[3] = {"60", "30", "15"};
    for (int t = 1; t <= 3; ++t) {
        d.flowRateText[t] = flow[t - 1];
        d.testVolumeText[t] = volume[t - 1];
        d.stabilisationTimeText[t] = stabilisation[t - 1];
    }
    d.maxErrorText = "1.5";
    d.minErrorText = "-1.5";
    d.toleranceText = "3";
    const char* presets[6] = {"25000", "2500", "9000", "300", "300", "15"};
    for (int i = 1; i <= 6; ++i) d.presetText[i] = presets[i - 1];
    d.atmosphericPressureText = "1013";
    return d;
}

Array1<CountedString<6>, 8> demoSpans() {
    Array1<CountedString<6>, 8> s;
    for (auto& t : s) t = "1";
    return s;
}

void saveDemoFiles() {
    saveMetersData(demoMetersData());
    saveTestData(demoTestData());
    saveSpans(demoSpans());
}

const char* const demoFiles[] = {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT"};

}  // namespace

TEST(InstalledSettings, CommittedFilesAreWhatTheSaveFunctionsMake) {
    BenchFolder folder;
    saveDemoFiles();
    for (const char* file : demoFiles) {
        SCOPED_TRACE(file);
        FileBytes installed = readBytes(dataFolder + file);
        EXPECT_EQ(installed, readBytes(file));
    }
    EXPECT_EQ(readBytes(dataFolder + "DATOS.DAT").size(), 406u);
    EXPECT_EQ(readBytes(dataFolder + "ENSAYOS.DAT").size(), 147u);
    EXPECT_EQ(readBytes(dataFolder + "SPAN.DAT").size(), 56u);
}

TEST(InstalledSettings, CommittedFilesLoadIntoTheDemoRecords) {
    BenchFolder folder;
    for (const char* file : demoFiles) std::filesystem::copy_file(dataFolder + file, file);
    MetersData md;
    TestData td;
    Array1<CountedString<6>, 8> spans;
    loadMetersData(md);
    loadTestData(td);
    loadSpans(spans);
    EXPECT_EQ(md, demoMetersData());
    EXPECT_EQ(td, demoTestData());
    EXPECT_EQ(spans, demoSpans());
}

TEST(InstalledSettings, DISABLED_WriteIntoData) {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dataFolder);
    saveDemoFiles();
    std::filesystem::current_path(previous);
}
