/*
 * Turns a stored series into the data of its certificate, one page per meter, and derives the
 * verdicts from that same data. certificatePages resolves the settings stored with the series,
 * brings old texts to UTF-8, settles the calibration date and then builds a row of conditions and
 * a row of results for each test. For a test with a result it fills a TestPoint, computes the
 * uncertainty budget from it and passes the expanded uncertainty to the decision rule, so those
 * steps depend on their order. addPrintedVerdicts runs the same calculation and copies the
 * decisions back into the series, which keeps both in agreement.
 */
#include "certificate/certificate_content.h"

#include "platform/linux/cp437.h"
#include "platform/text_number.h"
#include "results/bench_text.h"
#include "state/error_limits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace certificate {

const char* const implausibleErrorNote = "check the meter's pulse output and cyclic volume";

namespace {

// A counted text of TABLA.DAT: a length byte and 8 character cells.
std::string tableCell(const std::vector<std::uint8_t>& bytes, std::size_t cell) {
    // Each cell takes 9 bytes, so cell 10 starts at byte 90. A cell that does not lie wholly
    // within the contents gives an empty text, and a length byte above 8 is cut to 8 so that the
    // text cannot run into the next cell.
    const std::size_t at = cell * 9;
    if (at + 9 > bytes.size()) return {};
    std::size_t length = bytes[at] > 8 ? 8 : bytes[at];
    return std::string(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
}

// The database keeps the bench's texts in UTF-8; a series stored by an
// earlier program kept them in the PC's code page (a typed or fetched Ñ one
// byte above 127). The page is set in UTF-8.
std::string utf8(const std::string& benchText) {
    // A zero byte is valid UTF-8, so it has to be looked for separately; such a text goes through
    // the loop, which drops the zeros.
    if (results::isUtf8(benchText) && benchText.find('\0') == std::string::npos) return benchText;
    std::string out;
    for (unsigned char byte : benchText) {
        if (byte == 0) continue;
        // Bytes 32 to 127 stand for themselves; the control range and the upper half are looked up
        // in the code page. Ñ is byte A5 there, becomes U+00D1 and is written as C3 91.
        const char32_t c = byte < 128 && byte >= 32 ? byte : platform::cp437ToUnicode(byte);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Three bytes reach up to U+FFFF, which covers the whole of code page 437: the line
            // character C4 is U+2500 and becomes E2 94 80.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The values are given by position, so their order must match the declaration of MeterIdentity.
results::MeterIdentity utf8(const results::MeterIdentity& id) {
    return {utf8(id.type),     utf8(id.model),        utf8(id.manufacturer), utf8(id.serialNumber),
            utf8(id.customer), utf8(id.cyclicVolume), utf8(id.maxPressure)};
}

// Only spaces are stripped, no tabs; a text of nothing but spaces becomes empty and so counts as
// not given.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Cyclic volume and maximum pressure do not count: a meter with only these filled in and no result
// gets no page.
bool hasIdentity(const results::MeterIdentity& id) {
    return !(id.type.empty() && id.model.empty() && id.manufacturer.empty() && id.serialNumber.empty() &&
             id.customer.empty());
}

// Does not check its input. The callers pass at most four characters, so the sum cannot overflow.
int number(const std::string& digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

// Reads the day first and returns YYYY-MM-DD, or an empty text for whatever is not a real date, on
// which certificatePages falls back to other sources.
std::string isoTestDate(const std::string& typed, const std::string& storedAtUtc) {
    // day, month, year: runs of digits parted by one '/', '-' or '.'
    std::vector<std::string> parts(1);
    // A separator is accepted only after a digit and while fewer than three parts exist, so 1//2,
    // a leading slash, a fourth part or a space refuses the whole text. Different separators in
    // one date do pass.
    for (char c : typed) {
        if (c >= '0' && c <= '9') parts.back().push_back(c);
        else if ((c == '/' || c == '-' || c == '.') && !parts.back().empty() && parts.size() < 3) parts.emplace_back();
        else return {};
    }
    if (parts.size() != 3 || parts[0].size() > 2 || parts[1].size() > 2 ||
        (parts[2].size() != 2 && parts[2].size() != 4))
        return {};
    const int day = number(parts[0]), month = number(parts[1]);
    int year = number(parts[2]);
    if (parts[2].size() == 2) {
        // Without a readable year of storage a two-digit year is placed in the 2000s.
        const bool storedKnown = storedAtUtc.size() >= 4 && std::isdigit(static_cast<unsigned char>(storedAtUtc[0]));
        const int storedYear = storedKnown ? number(storedAtUtc.substr(0, 4)) : 2000 + year;
        // A two-digit year gets the century of the storage, less one if it would then lie after
        // the storage: 98 stored in 2024 becomes 2098, then 1998, while 24 stays 2024.
        year += storedYear / 100 * 100;
        if (year > storedYear) year -= 100;
    }
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // Index 0 is a filler so that months count from 1. The check below tests the month before it
    // indexes this array, and that order keeps the access in range.
    const int days[13] = {0, 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[month]) return {};
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
    return iso;
}

// The mean slope between the ends of the table: cells 0 and 10 hold the litres, cells 11 and 21
// the counts, and the points between are not read. From 0 to 100 litres and 0 to 5000 counts it
// gives 50 counts per litre. A table that does not rise gives 0, which also avoids a division by
// zero.
double meanCountsPerLitre(const std::vector<std::uint8_t>& tablaDat) {
    const double firstLitres = textToReal(tableCell(tablaDat, 0)), lastLitres = textToReal(tableCell(tablaDat, 10));
    const double firstCounts = textToReal(tableCell(tablaDat, 11)), lastCounts = textToReal(tableCell(tablaDat, 21));
    if (lastLitres <= firstLitres || lastCounts <= firstCounts) return 0;
    return (lastCounts - firstCounts) / (lastLitres - firstLitres);
}

// A meter gets a page if it has a result or an identity, so the list may be empty and a page's
// place in it need not match its meter number; page.meter holds that.
std::vector<CertificatePage> certificatePages(const results::StoredSeries& series,
                                              const CertificateSettings& today) {
    const CertificateSettings settings = settingsOfSeries(series, today);
    std::vector<CertificatePage> pages;
    const double countsPerLitre = meanCountsPerLitre(series.bellTable.contents);
    for (int m = 1; m <= 3; ++m) {
        bool anyResult = false;
        for (const results::TestResult& t : series.tests) anyResult = anyResult || t.meters[m].error.has_value();
        if (!anyResult && !hasIdentity(series.meters[m])) continue;

        CertificatePage page;
        page.meter = m;
        // unique in the laboratory: bench, its series number (never reused on
        // the bench), meter
        page.number = utf8(series.benchId) + "/" + std::to_string(series.benchSequence) + "-" + std::to_string(m);
        page.identity = utf8(series.meters[m]);
        page.laboratoryName = settings.laboratoryName;
        page.laboratoryAddress = settings.laboratoryAddress;
        // A meter that names its customer is certified to it; the address of
        // the setting belongs to the setting's customer, so it is given only
        // where that is the one named.
        const std::string meterCustomer = trimmed(page.identity.customer);
        page.customerName = meterCustomer.empty() ? settings.customerName : meterCustomer;
        if (meterCustomer.empty() || meterCustomer == trimmed(settings.customerName))
            page.customerAddress = settings.customerAddress;
        page.method = settings.method;
        page.limitsFrom = settings.limitsFrom;
        page.bell = settings.bell;
        page.temperatureSensors = settings.temperatureSensors;
        page.pressureSensors = settings.pressureSensors;
        page.authorisedBy = settings.authorisedBy;
        page.authorisedFunction = settings.authorisedFunction;
        // The test date as typed; where it is no date, the day the first
        // test was measured (UTC).
        page.calibrationDate = isoTestDate(series.testDate, series.storedAtUtc);
        // The stamp's first ten characters are its date. If this fails too, the next step keeps
        // the text as typed, so that an unreadable date still appears on the page.
        if (page.calibrationDate.empty() && !series.tests.empty() && series.tests.front().measuredAtUtc.size() >= 10)
            page.calibrationDate = series.tests.front().measuredAtUtc.substr(0, 10);
        if (page.calibrationDate.empty()) page.calibrationDate = utf8(series.testDate);
        // The day the series was stored, not the day these pages are built, so building them again
        // gives the same date.
        page.issueDate = series.storedAtUtc.substr(0, 10);
        page.operatorName = utf8(series.operatorName);
        page.testDate = utf8(series.testDate);
        page.storedAtUtc = series.storedAtUtc;
        page.benchId = utf8(series.benchId);
        page.remarks = utf8(series.remarks);
        page.seriesNumber = series.benchSequence;
        page.bellTableSha256 = series.bellTable.sha256;
        page.spansSha256 = series.spans.sha256;
        page.seriesHash = series.hash;
        page.seriesSignature = series.signature;
        page.ruleStatement = decisionRuleStatement(settings.rule);
        // A leakage test counts only with both a time stamp and a positive duration. The same flag
        // chooses the statement on the page and the input of the budget below, so the two cannot
        // disagree.
        const bool leakStored = !series.leakage.testedAtUtc.empty() && series.leakage.seconds > 0;
        if (leakStored) {
            char leak[160];
            // The text shows the leak without its sign; the budget below receives the stored value
            // with its sign.
            std::snprintf(leak, sizeof leak, "the leak (the leakage test stored with the series, %s: %.3f L in %lld s)",
                          series.leakage.testedAtUtc.c_str(), std::fabs(series.leakage.litres),
                          static_cast<long long>(series.leakage.seconds));
            page.leakStatement = leak;
        } else {
            page.leakStatement = "the leak (setting u_leak: no leakage test stored)";
        }
        page.simulated = series.simulated;
        // Both rows are added for every test, even where this meter has no result, so conditions
        // and rows stay in step index by index.
        for (const results::TestResult& t : series.tests) {
            const results::MeterResult& r = t.meters[m];
            ConditionsRow c;
            c.test = t.test;
            c.bellTemperature = t.bellTemperature;
            c.bellPressure = t.bellPressure;
            c.inletTemperature = t.inletTemperature;
            c.outletTemperature = t.outletTemperature;
            c.atmosphericPressure = t.atmosphericPressure;
            c.meterTemperature = r.temperature;
            c.meterAbsolutePressure = r.absolutePressure;
            c.pressureLoss = r.pressureLoss;
            page.conditions.push_back(c);

            ResultRow row;
            row.test = t.test;
            row.kind = t.kind;
            row.flowRate = t.meanFlowRate;
            row.flowOffTestData = t.flowOffTestData;
            row.flowRateSetting = t.flowRateText;
            row.lowest = r.lowestError;
            row.highest = r.highestError;
            row.hasResult = r.error.has_value();
            if (row.hasResult) {
                row.error = *r.error;
                TestPoint p;
                p.manual = t.kind == "manual";
                p.meter = m;
                p.errorPercent = row.error;
                p.bellVolumeL = textToReal(t.testVolumeText);
                p.countsPerLitre = countsPerLitre;
                p.atmosphericMbar = t.atmosphericPressure;
                p.bellPressureMbar = t.bellPressure;
                p.bellTemperatureC = t.bellTemperature;
                p.inletTemperatureC = t.inletTemperature;
                p.outletTemperatureC = t.outletTemperature;
                // The budget takes the pressure losses of all three meters, not just of the one
                // this page is for.
                for (int k = 1; k <= 3; ++k) p.pressureLossMbar[k] = t.meters[k].pressureLoss;
                row.repeatability = repeatabilityOf(runErrorsOf(t, m), row.lowest, row.highest);
                // At least one run is reported even when the repeatability found none, since a
                // result exists.
                p.runs = std::max(1, row.repeatability.runs);
                p.runStandardDeviation = row.repeatability.standardDeviation;
                p.meanFlowRateLph = t.meanFlowRate;
                // Without a stored test the leak fields keep their defaults, and the statement
                // above names the setting u_leak instead.
                if (leakStored) {
                    p.leakLitres = series.leakage.litres;
                    p.leakSeconds = static_cast<double>(series.leakage.seconds);
                }
                // Needs the finished TestPoint, and must come before the decision, which weighs
                // the error and its extremes against the expanded uncertainty.
                row.budget = uncertaintyBudget(p, settings.inputs);
                row.expandedU = row.budget.expanded;
                row.implausible = implausibleError(row.error);
                row.decision = decisionText(decide(settings.rule, row.error, row.expandedU, row.lowest, row.highest));
                // The flag can be set only under the simple rule; under another rule it stays
                // false whatever the uncertainty is.
                row.capabilityTooLow = settings.rule == DecisionRule::simple &&
                                       capabilityTooLowForSimpleAcceptance(row.expandedU, row.lowest, row.highest);
            } else {
                row.decision = "NO RESULT";
            }
            page.rows.push_back(row);
        }
        pages.push_back(page);
    }
    return pages;
}

// Changes the series in place. Every meter of every test first gets the rule and NO RESULT,
// because a meter without a page is not reached by the second pass and would otherwise keep an old
// or empty decision.
void addPrintedVerdicts(results::StoredSeries& series, const CertificateSettings& today) {
    const std::string rule = decisionRuleText(settingsOfSeries(series, today).rule);
    for (results::TestResult& t : series.tests)
        for (int m = 1; m <= 3; ++m) {
            t.meters[m].decisionRule = rule;
            t.meters[m].decision = "NO RESULT";
        }
    // Rows find their test by its number, not by position, so the test numbers within a series
    // must be distinct.
    for (const CertificatePage& page : certificatePages(series, today))
        for (const ResultRow& row : page.rows)
            for (results::TestResult& t : series.tests)
                if (t.test == row.test) t.meters[page.meter].decision = row.decision;
}

}  // namespace certificate
