/*
 * Builds the semicolon-separated text of the meters' results from the bench state, one line per
 * meter. Each line takes the meter's texts first and then three values per test, and the caller's
 * choice for tests not done decides whether their fields keep their width.
 */
#include "records/result_line.h"

#include "platform/console.h"

using platform::formatReal;
using platform::padLeft;

namespace {
// With every value fitting its width, a line has 7 * 19 + 3 * (13 + 9 + 9) = 226 characters before
// its CR LF.
constexpr int textWidth = 18, flowRateWidth = 12, valueWidth = 8;

void addField(std::string& line, const std::string& text) {
    line += text;
    line += ';';
}
}  // namespace

std::string meterResultLine(const BenchState& bench, int m, TestNotDone notDone) {
    const MetersData& d = bench.metersData;
    std::string line;
    for (const std::string* text : {&d.meterType[m].str(), &d.meterModel[m].str(), &d.meterManufacturer[m].str(),
                                    &d.meterSerialNumber[m].str(), &d.meterCustomer[m].str(),
                                    &d.meterCyclicVolumeText[m].str(), &d.maxPressureText[m].str()})
        addField(line, padLeft(*text, textWidth));
    for (int t = 1; t <= 3; ++t) {
        // A mean flow rate of exactly 0 marks the test as not done, for all three meters alike;
        // its separators are still written, so later tests keep their field positions.
        if (bench.meanFlowRate[t] == 0) {
            const bool blanks = notDone == TestNotDone::blanks;
            addField(line, blanks ? std::string(flowRateWidth, ' ') : std::string());
            addField(line, blanks ? std::string(valueWidth, ' ') : std::string());
            addField(line, blanks ? std::string(valueWidth, ' ') : std::string());
        } else {
            addField(line, formatReal(bench.meanFlowRate[t], flowRateWidth, 2));
            // The test is the first index here, the meter the second.
            addField(line, formatReal(bench.meterError[t][m], valueWidth, 2));
            addField(line, formatReal(bench.meterPressureLoss[t][m], valueWidth, 2));
        }
    }
    line += "\r\n";
    return line;
}

std::string meterResultLines(const BenchState& bench, TestNotDone notDone) {
    std::string lines;
    for (int m = 1; m <= 3; ++m) lines += meterResultLine(bench, m, notDone);
    return lines;
}
