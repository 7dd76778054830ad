// A stored series to certify in the tests: three meters, automatic tests 1
// and 3 and a manual test 2, a meter that fails, one with an error no
// meter has, and one with no result at test 2.
#pragma once
#include "results/stored_series.h"

#include <algorithm>
#include <string>

inline results::StoredSeries demoSeries() {
    results::StoredSeries s;
    s.id = 7;
    s.benchId = "bench-a";
    s.benchSequence = 3;
    s.storedAtUtc = "2026-12-22T09:30:00Z";
    s.resultFile = "22122600";
    s.operatorName = "J. P\xA5" "EZ";  // the PC's code page: 0xA5 is N with a tilde
    s.testDate = "22-12-2026";
    s.remarks = "periodic verification";
    s.meters[1] = {"G4", "BK-G4", "ACME", "SN-0001", "CITY GAS", "1.2", "0.5"};
    s.meters[2] = {"G4", "BK-G4", "ACME", "SN-0002", "CITY GAS", "1.2", "0.5"};
    const double flows[4] = {0, 6000, 1200, 40};
    const double errors[4][4] = {{}, {0, 0.80, -0.50, 1.60}, {0, 0.75, -0.45, 1.55}, {0, 1.20, 2.20, 14.2}};
    for (int t = 1; t <= 3; ++t) {
        results::TestResult r;
        r.test = t;
        r.kind = t == 2 ? "manual" : "automatic";
        r.meanFlowRate = flows[t];
        r.testVolumeText = t == 3 ? "20" : "100";
        r.bellTemperature = 20.1, r.bellPressure = 6.5, r.inletTemperature = 21.4, r.outletTemperature = 24.2;
        r.atmosphericPressure = 1013.25;
        for (int m = 1; m <= 3; ++m) {
            r.meters[m].error = errors[t][m];
            r.meters[m].pressureLoss = 1.5;
            r.meters[m].lowestError = m == 3 ? -2 : -1.5;
            r.meters[m].highestError = m == 3 ? 2 : 1.5;
            r.meters[m].temperature = 21.4 + m * 2.8 / 3;
            r.meters[m].absolutePressure = 1019.75 - 1.5 * (m - 1);
        }
        s.tests.push_back(r);
    }
    s.tests[1].meters[3].error.reset();  // meter 3 gave no result at test 2
    // TABLA.DAT: 0..500 L against 0..1000000 counts.
    s.bellTable.name = "TABLA.DAT";
    s.bellTable.sha256 = std::string(64, 'a');
    s.bellTable.contents.assign(198, 0);
    for (int k = 0; k < 11; ++k) {
        const std::string litres = std::to_string(50 * k), counts = std::to_string(200000 * k);
        s.bellTable.contents[9 * k] = static_cast<std::uint8_t>(litres.size());
        std::copy(litres.begin(), litres.end(), s.bellTable.contents.begin() + 9 * k + 1);
        s.bellTable.contents[99 + 9 * k] = static_cast<std::uint8_t>(counts.size());
        std::copy(counts.begin(), counts.end(), s.bellTable.contents.begin() + 99 + 9 * k + 1);
    }
    s.spans.sha256 = std::string(64, 'b');
    s.hash = std::string(64, 'c');
    s.signature = std::string(64, 'd') + std::string(64, 'e');
    return s;
}
