// What a series read back may hold: a figure no bench gives is named (and
// so the series does not verify: no certificate, no curve), the figures of
// a real series pass.
#include "results/stored_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Builds one series with figures that pass and checks that figuresNoBenchGives finds nothing in
// it, then spoils one figure at a time and expects exactly one problem, which names the test, the
// figure and its value. Each case starts from a fresh copy, so the problem can only come from its
// own change. A separate test tries which names isResultFileName accepts.
results::StoredSeries realSeries() {
    results::StoredSeries s;
    s.resultFile = "22122600";
    results::TestResult t;
    t.test = 3;
    t.meanFlowRate = 40.2;
    t.bellTemperature = 19.8;
    t.bellPressure = 9.5;
    t.inletTemperature = 20.1;
    t.outletTemperature = 20.0;
    t.atmosphericPressure = 1013.25;
    t.meters[1].error = -2.75;
    t.meters[1].lowestError = -3;
    t.meters[1].highestError = 3;
    t.meters[1].temperature = 20.05;
    t.meters[1].absolutePressure = 1021.4;
    t.meters[1].pressureLoss = 0.8;
    s.tests.push_back(t);
    return s;
}

}  // namespace

TEST(StoredValues, AFigureNoBenchGivesIsNamed) {
    EXPECT_TRUE(results::figuresNoBenchGives(realSeries()).empty());
    // Each expected text is the start of a message, with the value printed to six significant
    // digits: 4.9e-324 is held as the smallest double and so reads 4.94066e-324.
    const struct {
        const char* expected;
        std::function<void(results::TestResult&)> change;
    } cases[] = {
        {"test 3: mean flow rate 4.94066e-324", [](auto& t) { t.meanFlowRate = 4.9e-324; }},
        {"test 3: mean flow rate -5", [](auto& t) { t.meanFlowRate = -5; }},
        {"test 3: mean flow rate 1e+308", [](auto& t) { t.meanFlowRate = 1e308; }},
        {"test 3: mean flow rate nan", [](auto& t) { t.meanFlowRate = std::nan(""); }},
        {"test 3 meter 1: error inf", [](auto& t) { t.meters[1].error = INFINITY; }},
        {"test 3 meter 1: error 1e+300", [](auto& t) { t.meters[1].error = 1e300; }},
        {"test 3 meter 1 lowest: error limit -1e+20", [](auto& t) { t.meters[1].lowestError = -1e20; }},
        {"test 3 bell: temperature 5000", [](auto& t) { t.bellTemperature = 5000; }},
        {"test 3: atmospheric pressure -1", [](auto& t) { t.atmosphericPressure = -1; }},
        {"test 3 meter 1: absolute pressure nan", [](auto& t) { t.meters[1].absolutePressure = std::nan(""); }},
    };
    for (const auto& c : cases) {
        results::StoredSeries s = realSeries();
        c.change(s.tests[0]);
        const auto problems = results::figuresNoBenchGives(s);
        ASSERT_EQ(problems.size(), 1u) << c.expected;
        // rfind from position 0 matches only at the very start, so the rest of the message may
        // differ.
        EXPECT_EQ(problems[0].rfind(c.expected, 0), 0u) << problems[0];
    }
}

TEST(StoredValues, OnlyEightDigitsMakeAResultFileName) {
    for (const char* good : {"22122600", "01010099"}) EXPECT_TRUE(results::isResultFileName(good)) << good;
    // The length 8 keeps the zero byte and the 600 after it; without it the string would end at
    // 2212 and only test a short name.
    for (const std::string bad : std::initializer_list<std::string>{"", "2212260", "221226000", "../../x", "2212260a", std::string("2212\0" "600", 8),
                                  std::string("22122600/")})
        EXPECT_FALSE(results::isResultFileName(bad)) << bad;
}
