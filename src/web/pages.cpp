/*
 * Turns stored series, meter histories, live bench states and users into finished HTML, and the
 * live states into JSON as well. A page function fills a map, in all but the login starting from
 * pageOf, and renders one template with it; all data come in as arguments and nothing is kept
 * between calls. Texts typed at a bench go through benchText first, since the templates escape
 * markup but do not change character sets. The series page inserts its curves from errorCurveSvg
 * after rendering. The bench table and its JSON share benchRow, so both show the same values.
 */
#include "web/pages.h"

#include "certificate/error_curve.h"
#include "platform/console.h"
#include "platform/linux/cp437.h"
#include "results/canonical_form.h"
#include "web/page_templates.h"

#include <mstch/mstch.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace web {

namespace {

// For figures that people read; positions in the drawing go through svgNumber instead.
std::string number(double v, int decimals) { return platform::formatReal(v, 0, decimals); }

// Two decimals are ample for picture positions. The polyline joins x and y with a comma, so the C
// locale in force must print a point as the decimal sign: 12,50,30,00 would read as four numbers.
std::string svgNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The values the top partial reads; a page adds its own to the map returned. Setting one of these
// keys again would change the frame too, so page data need other names, as roleAdministrator in
// usersHtml.
mstch::map pageOf(const PageUser& user, const std::string& title) {
    return mstch::map{{"title", title}, {"user", user.name}, {"administrator", user.administrator},
                      {"formToken", user.formToken}};
}

// For pages that need no partials beyond the shared ones. seriesHtml calls the library itself
// because it adds a third.
std::string render(const char* page, const mstch::map& context) {
    return mstch::render(page, context, templates::partials());
}

// A class attribute is split at spaces, so NO RESULT would become two classes. Without its space
// it is the single class NORESULT; PASS and FAIL stay as they are.
std::string verdictClass(const std::string& verdict) {
    std::string c;
    for (char ch : verdict)
        if (ch != ' ') c += ch;
    return c;
}

// Writes one to three bytes, which covers code points up to U+FFFF and so the whole of CP437.
// U+00E9 lies below 0x800 and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Walks the text one sequence at a time and stops at the first that does not fit. Plain ASCII and
// the empty text pass. benchText relies on the answer to choose how the bytes are read.
bool isUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 110 means two bytes, 1110 three and 11110 four. A byte
        // that begins with 10 may only follow another, so at this place it gives 0, as do the
        // values from 0xF8 up.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // 0xC0 and 0xC1 could only begin a longer spelling of an ASCII character and are refused.
        // The length check must come before the loop below, which reads as far as s[i + n - 1].
        if (n == 0 || (n > 1 && b < 0xC2) || i + n > s.size()) return false;
        // A following byte must begin with the bits 10, which is 2 after the shift.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// Bytes from 0x80 up are copied as they stand, so the text must already be UTF-8. JSON does not
// ask for the angle brackets and the ampersand to be escaped; escaping them keeps the result free
// of anything that reads as markup.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') out += '\\', out += ch;
        else if (c < 0x20 || ch == '<' || ch == '>' || ch == '&') {
            // Room for the backslash, the u, four hex digits and the closing zero, 7 bytes in all.
            // As c is at most 0xFF, four digits are enough: a less-than sign gives 003c.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else out += ch;
    }
    return out + "\"";
}

// Repeats the whole filter, empty fields included, so that turning the page keeps the search.
// Pages count from 1. The ampersands stay plain here because the template escapes them in the
// attribute.
std::string listLink(const ListFilter& f, std::size_t pageNo) {
    std::string link = "/series?bench=" + urlEncoded(f.bench) + "&serial=" + urlEncoded(f.serial) +
                       "&from=" + urlEncoded(f.from) + "&to=" + urlEncoded(f.to) + "&verdict=" + urlEncoded(f.verdict);
    return link + "&page=" + std::to_string(pageNo);
}

// Blank places are left out, so a series with one meter gives one link. The number is converted
// and trimmed in the same way as in meterHtml's comparison; otherwise the link would lead to a
// page that does not find the meter.
mstch::array serialLinks(const Array1<std::string, 3>& serials) {
    mstch::array out;
    for (const std::string& s : serials) {
        const std::string t = trimmed(benchText(s));
        if (!t.empty()) out.push_back(mstch::map{{"serial", t}, {"link", urlEncoded(t)}});
    }
    return out;
}

}  // namespace

// Works byte by byte, so a character of two bytes gives two escapes: 0xC3 0xA9 becomes %C3%A9. A
// slash becomes %2F and cannot split the path after /meters/. A space becomes %20 rather than a
// plus sign, which is right in a path as well as in a query.
std::string urlEncoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // std::isalnum is defined only for values of unsigned char, and a plain char from 0x80 up
        // may be negative. The same holds for the index into digits below.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || ch == '-' || ch == '_' || ch == '.' || ch == '~') out += ch;
        else {
            out += '%';
            // Upper half first, then the lower: 0x2F gives 2 and F.
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The choice is made for the text as a whole: a single byte that does not fit UTF-8 has all of
// them read as CP437. The lone byte 0x82 is not valid UTF-8; in CP437 it is an e with acute
// accent, U+00E9, and goes out as 0xC3 0xA9. A text already converted comes back unchanged, so a
// second call does no harm.
std::string benchText(const std::string& text) {
    if (isUtf8(text)) return text;
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        // Bytes 32 to 127 are taken as they are. The control bytes below 32 go through the table
        // like the upper half.
        appendUtf8(out, b >= 32 && b < 128 ? b : platform::cp437ToUnicode(b));
    }
    return out;
}

// Does without pageOf, as there is no user to show. An empty message leaves out its paragraph.
std::string loginHtml(const std::string& message, const std::string& name) {
    return render(templates::loginPage, mstch::map{{"message", message}, {"name", name}});
}

// The chain table comes from chains, the form from filter, the rows and counts from page. The
// filter must be the one the rows were selected with; otherwise the form and the page links would
// describe another search than the one shown.
std::string seriesListHtml(const PageUser& user, const ListPage& page, const ListFilter& filter, std::size_t pageNo,
                           const ChainState& chains) {
    mstch::map c = pageOf(user, "Stored series");
    mstch::array chainRows;
    for (const results::BenchHead& b : chains.check.benches) {
        // A bench counts as intact until a problem names it. The loop does not stop at the first
        // match, so with several problems for one bench the last in the list gives the text.
        std::string state = "intact", cls = "intact";
        for (const results::ChainProblem& p : chains.check.problems)
            if (p.benchId == b.benchId) {
                state = "series " + std::to_string(p.id) + " (number " + std::to_string(p.benchSequence) +
                        ") does not match: " + p.what;
                cls = "broken";
            }
        chainRows.push_back(mstch::map{{"bench", benchText(b.benchId)}, {"series", std::to_string(b.series)},
                                       {"hash", b.hash}, {"state", state}, {"class", cls}});
    }
    c["chains"] = chainRows;
    // The order matters: while checked is false, neither a problem nor a count is shown.
    if (!chains.checked) c["chainNote"] = std::string("The chains are being checked.");
    else if (!chains.problem.empty()) c["chainNote"] = "The chains could not be checked: " + chains.problem;
    else c["chainNote"] = std::string("Checked ") + std::to_string(chains.seriesChecked) + " series.";

    mstch::array benches;
    for (const std::string& b : page.benches)
        benches.push_back(mstch::map{{"name", benchText(b)}, {"selected", b == filter.bench}});
    c["benches"] = benches;
    mstch::array verdicts;
    // The empty value means no restriction and is shown as any. The std::string around each text
    // makes the node hold text; a bare const char* could turn into bool, which is also among the
    // node's types.
    for (const char* v : {"", "PASS", "FAIL", "NO RESULT"})
        verdicts.push_back(mstch::map{{"value", std::string(v)}, {"text", std::string(*v ? v : "any")},
                                      {"selected", filter.verdict == v}});
    c["verdicts"] = verdicts;
    c["serial"] = filter.serial;
    c["from"] = filter.from;
    c["to"] = filter.to;
    // Rounds up: with 20 series to a page, 41 matches give (41 + 19) / 20 = 3 pages. No match
    // gives 19 / 20 = 0, raised to 1 so that the page reads 1 of 1.
    const std::size_t pages = std::max<std::size_t>(1, (page.matching + seriesPerPage - 1) / seriesPerPage);
    c["matching"] = std::to_string(page.matching);
    c["total"] = std::to_string(page.total);
    c["page"] = std::to_string(pageNo);
    c["pages"] = std::to_string(pages);
    mstch::array rows;
    for (const IndexedSeries& s : page.rows) {
        rows.push_back(mstch::map{{"id", std::to_string(s.summary.id)},
                                  {"stored", s.summary.storedAtUtc},
                                  {"bench", benchText(s.summary.benchId)},
                                  {"sequence", std::to_string(s.summary.benchSequence)},
                                  {"file", benchText(s.summary.resultFile)},
                                  {"testDate", benchText(s.summary.testDate)},
                                  {"operator", benchText(s.summary.operatorName)},
                                  {"serials", serialLinks(s.summary.serialNumbers)},
                                  {"verdict", s.verdict},
                                  {"verdictClass", verdictClass(s.verdict)}});
    }
    c["rows"] = rows;
    // Lower page numbers hold the newer series. On the first and the last page the key stays unset
    // and the template drops the link. pageNo is printed and used as given, so limiting it is up
    // to the caller.
    if (pageNo > 1) c["newer"] = listLink(filter, pageNo - 1);
    if (pageNo < pages) c["older"] = listLink(filter, pageNo + 1);
    return render(templates::seriesListPage, c);
}

// Draws one meter's errors over the flow rate from the rows of its certificate page. curveScale
// derives the axes from the same rows, and its x and y turn a flow rate and an error into picture
// positions. Without a drawable row there is the frame but no band, line or point.
std::string errorCurveSvg(const std::vector<certificate::ResultRow>& rows) {
    // The plot covers x 60 to 620 and y 16 to 266. The 54 units below it hold the flow labels at
    // 280 and the axis title at 300, so a taller plot needs a taller picture.
    constexpr double width = 640, height = 320, left = 60, top = 16, plotWidth = 560, plotHeight = 250;
    const certificate::CurveScale s = certificate::curveScale(rows, left, top, plotWidth, plotHeight);
    mstch::map c{{"width", svgNumber(width)},         {"height", svgNumber(height)},
                 {"left", svgNumber(left)},           {"top", svgNumber(top)},
                 {"right", svgNumber(left + plotWidth)}, {"bottom", svgNumber(top + plotHeight)},
                 {"plotWidth", svgNumber(plotWidth)}, {"plotHeight", svgNumber(plotHeight)},
                 {"middle", svgNumber(left + plotWidth / 2)}, {"axisY", svgNumber(top + plotHeight + 34)},
                 {"centreY", svgNumber(top + plotHeight / 2)}};
    // Pointers into the caller's rows, whose own order stays as it is. Sorting by flow rate is
    // needed twice: the band takes its edges from the neighbours in this list, and the polyline
    // joins the points in list order.
    std::vector<const certificate::ResultRow*> sorted;
    for (const certificate::ResultRow& r : rows)
        if (certificate::isDrawable(r)) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->flowRate < b->flowRate; });
    // The limits as the certificate draws them: each test's over its half of
    // the way to its neighbours on the logarithmic axis.
    mstch::array band;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The first band starts at the left edge of the plot and the last ends at the right one.
        // Between two tests the edge is the mean of their x positions, which on a logarithmic axis
        // is the geometric mean: 100 and 10000 l/h meet at 1000, not at 5050.
        const double from = i == 0 ? s.left : (s.x(sorted[i - 1]->flowRate) + s.x(sorted[i]->flowRate)) / 2;
        const double to = i + 1 == sorted.size() ? s.left + s.width
                                                   : (s.x(sorted[i]->flowRate) + s.x(sorted[i + 1]->flowRate)) / 2;
        // Cuts the band to the plot; y grows downwards, so the highest limit has the smaller y. In
        // a plot from 16 to 266, limits at -40 and 5 lie wholly above it and give 16 and 5. The
        // height of -11 is then raised to 0 below, since SVG allows no negative height.
        const double yTop = std::max(s.top, s.y(sorted[i]->highest));
        const double yBottom = std::min(s.top + s.height, s.y(sorted[i]->lowest));
        band.push_back(mstch::map{{"x", svgNumber(from)}, {"y", svgNumber(yTop)}, {"w", svgNumber(to - from)},
                                  {"h", svgNumber(std::max(0.0, yBottom - yTop))}});
    }
    c["band"] = band;
    mstch::array vertical, horizontal;
    for (double flow : s.flowLines()) {
        // Powers of ten get the darker line: log10 of 100 is the whole number 2, that of 200 is
        // 2.301. The 1e-9 allows for rounding in the logarithm.
        const bool decade = std::fabs(std::log10(flow) - std::round(std::log10(flow))) < 1e-9;
        vertical.push_back(mstch::map{{"x", svgNumber(s.x(flow))}, {"top", svgNumber(s.top)},
                                      {"bottom", svgNumber(s.top + s.height)},
                                      {"labelY", svgNumber(s.top + s.height + 14)},
                                      {"colour", std::string(decade ? "#8c8c8c" : "#cccccc")},
                                      {"label", number(flow, flow >= 1 ? 0 : 2)}});
    }
    // The finer the step, the more decimals: a step of 2 gives none, 0.5 gives one and 0.05 gives
    // two.
    const int decimals = s.errorStep >= 1 ? 0 : s.errorStep >= 0.1 ? 1 : 2;
    for (double e : s.errorLines()) {
        // Anything nearer to zero than half a step is taken as the zero line. A rounding remainder
        // such as -1e-17 is then labelled as a plain zero, with no minus sign, and the line is
        // drawn darker.
        const bool zero = std::fabs(e) < s.errorStep / 2;
        horizontal.push_back(mstch::map{{"y", svgNumber(s.y(e))}, {"labelX", svgNumber(s.left - 5)},
                                        {"labelY", svgNumber(s.y(e) + 4)},
                                        {"colour", std::string(zero ? "#4d4d4d" : "#cccccc")},
                                        {"label", number(zero ? 0.0 : e, decimals)}});
    }
    c["vertical"] = vertical;
    c["horizontal"] = horizontal;
    std::string line;
    mstch::array points;
    for (const certificate::ResultRow* r : sorted) {
        // A row without a result keeps its limits in the band but gets no point and no part in the
        // line.
        if (!r->hasResult) continue;
        const double x = s.x(r->flowRate), y = s.y(r->error);
        line += svgNumber(x) + "," + svgNumber(y) + " ";
        // The bar runs from error plus U to error minus U: an error of 0.5 with U 0.2 reaches from
        // 0.7 to 0.3. Its caps extend 4 to either side of the point.
        points.push_back(mstch::map{{"x", svgNumber(x)}, {"y", svgNumber(y)}, {"xl", svgNumber(x - 4)},
                                    {"xr", svgNumber(x + 4)}, {"high", svgNumber(s.y(r->error + r->expandedU))},
                                    {"low", svgNumber(s.y(r->error - r->expandedU))}, {"xt", svgNumber(x + 6)},
                                    {"yt", svgNumber(y - 6)}, {"test", std::to_string(r->test)},
                                    {"error", number(r->error, 2)}, {"flow", number(r->flowRate, 1)}});
    }
    c["line"] = line;
    c["points"] = points;
    return mstch::render(templates::errorCurve, c);
}

// Fills one map for the whole page, renders it and then puts the curves in. The settings go to the
// certificate's own calculation, so U and the decision agree with a certificate made with the same
// settings.
std::string seriesHtml(const PageUser& user, const results::StoredSeries& s,
                       const certificate::CertificateSettings& settings) {
    mstch::map c = pageOf(user, "Series " + std::to_string(s.id));
    c["id"] = std::to_string(s.id);
    c["bench"] = benchText(s.benchId);
    c["sequence"] = std::to_string(s.benchSequence);
    c["stored"] = s.storedAtUtc;
    c["file"] = benchText(s.resultFile);
    c["operator"] = benchText(s.operatorName);
    c["testDate"] = benchText(s.testDate);
    c["remarks"] = benchText(s.remarks);
    c["minError"] = benchText(s.minErrorText);
    c["maxError"] = benchText(s.maxErrorText);
    c["tolerance"] = benchText(s.toleranceText);
    c["cyclicVolume"] = benchText(s.cyclicVolumeText);
    c["marks"] = benchText(s.marksText);
    // One verdict for the series as a whole; those of the single meters in each test are set
    // further down from the stored results.
    const std::string verdict = seriesVerdict(s);
    c["verdict"] = verdict;
    c["verdictClass"] = verdictClass(verdict);
    mstch::array meters;
    for (int m = 1; m <= 3; ++m) {
        const results::MeterIdentity& i = s.meters[m];
        const std::string serial = trimmed(benchText(i.serialNumber));
        mstch::map row{{"meter", std::to_string(m)},           {"type", benchText(i.type)},
                       {"model", benchText(i.model)},          {"manufacturer", benchText(i.manufacturer)},
                       {"serial", benchText(i.serialNumber)},  {"customer", benchText(i.customer)},
                       {"cyclicVolume", benchText(i.cyclicVolume)}, {"maxPressure", benchText(i.maxPressure)}};
        // With a blank serial number the key stays unset and the template prints the text without
        // a link. The template library then goes on searching in the page's own map, so that map
        // must not get a link key.
        if (!serial.empty()) row["link"] = urlEncoded(serial);
        meters.push_back(row);
    }
    c["meters"] = meters;

    // U and the decision come from the certificate's own pages.
    const std::vector<certificate::CertificatePage> pages = certificate::certificatePages(s, settings);
    // The pointer leads into pages, which must therefore stay unchanged while it is in use. It is
    // null where the certificate has no row for this meter and test; the table then shows --- for
    // U and NO RESULT as the decision.
    auto rowOf = [&](int meter, int test) -> const certificate::ResultRow* {
        for (const certificate::CertificatePage& p : pages)
            if (p.meter == meter)
                for (const certificate::ResultRow& r : p.rows)
                    if (r.test == test) return &r;
        return nullptr;
    };
    mstch::array tests;
    for (const results::TestResult& t : s.tests) {
        mstch::array rows;
        for (int m = 1; m <= 3; ++m) {
            const results::MeterResult& r = t.meters[m];
            const certificate::ResultRow* cr = rowOf(m, t.test);
            const std::string v = results::verdictText(r.verdict);
            // Two sources meet in one row: the error, limits and verdict are the stored ones,
            // while U and the decision are taken from the certificate row. A missing error prints
            // as ---, so it cannot be mistaken for an error of 0.00.
            rows.push_back(mstch::map{
                {"meter", std::to_string(m)},
                {"error", r.error ? number(*r.error, 2) : std::string("---")},
                {"u", cr && cr->hasResult ? number(cr->expandedU, 2) : std::string("---")},
                {"limits", number(r.lowestError, 2) + " .. " + number(r.highestError, 2)},
                {"verdict", v},
                {"verdictClass", verdictClass(v)},
                {"decision", cr ? cr->decision : std::string("NO RESULT")},
                {"pressureLoss", number(r.pressureLoss, 2)},
                {"high", std::string(!r.high ? "-" : *r.high ? "HIGH" : "OK")},
                {"temperature", number(r.temperature, 2)},
                {"absolutePressure", number(r.absolutePressure, 2)}});
        }
        // This flag picks the columns of the run tables. The maps below hold the values of both
        // kinds whatever the test is, and the template prints the ones that fit.
        const bool manual = t.kind == "manual";
        // Each run's figures as stored, as results show prints them, so that
        // an error can be worked out again from the page.
        mstch::array runs, runMeters;
        for (const results::RunRecord& r : t.runs) {
            runs.push_back(mstch::map{{"run", std::to_string(r.run)},
                                      {"measuredAt", r.measuredAtUtc},
                                      {"flow", results::exactNumber(r.meanFlowRate)},
                                      {"bellTemperature", results::exactNumber(r.bellTemperature)},
                                      {"bellPressure", results::exactNumber(r.bellPressure)},
                                      {"inletTemperature", results::exactNumber(r.inletTemperature)},
                                      {"outletTemperature", results::exactNumber(r.outletTemperature)},
                                      {"atmospheric", results::exactNumber(r.atmosphericPressure)},
                                      {"seconds", std::to_string(r.runSeconds)},
                                      {"meterConstant", results::exactNumber(r.meterConstant)},
                                      {"testPulses", std::to_string(r.testPulses)},
                                      {"realTestVolume", results::exactNumber(r.realTestVolume)},
                                      {"bellCountAtStart", std::to_string(r.bellCountAtStart)},
                                      {"bellCountAtEnd", std::to_string(r.bellCountAtEnd)},
                                      {"initialBellReading", results::exactNumber(r.initialBellReading)},
                                      {"finalBellReading", results::exactNumber(r.finalBellReading)}});
            // All runs share one flat list because it fills a single table, so each entry repeats
            // its run number. Two runs give six entries: the three meters of the first run, then
            // those of the second.
            for (int m = 1; m <= 3; ++m) {
                const results::MeterRunRecord& o = r.meters[m];
                runMeters.push_back(mstch::map{{"run", std::to_string(r.run)},
                                               {"meter", std::to_string(m)},
                                               {"error", o.error ? number(*o.error, 2) : std::string("---")},
                                               {"correctedVolume", results::exactNumber(o.correctedVolume)},
                                               {"pressureLoss", results::exactNumber(o.pressureLoss)},
                                               {"firstChannelValue", std::to_string(o.firstChannelValue)},
                                               {"lastChannelValue", std::to_string(o.lastChannelValue)},
                                               {"pulses", std::to_string(o.pulses)},
                                               {"initialReading", results::exactNumber(o.initialReading)},
                                               {"finalReading", results::exactNumber(o.finalReading)}});
            }
        }
        tests.push_back(mstch::map{{"test", std::to_string(t.test)},
                                   {"kind", t.kind},
                                   {"manual", manual},
                                   {"hasRuns", !runs.empty()},
                                   {"runs", runs},
                                   {"runMeters", runMeters},
                                   {"flow", number(t.meanFlowRate, 1)},
                                   {"flowSet", benchText(t.flowRateText)},
                                   {"volumeSet", benchText(t.testVolumeText)},
                                   {"bellTemperature", number(t.bellTemperature, 2)},
                                   {"bellPressure", number(t.bellPressure, 2)},
                                   {"inletTemperature", number(t.inletTemperature, 2)},
                                   {"outletTemperature", number(t.outletTemperature, 2)},
                                   {"atmospheric", number(t.atmosphericPressure, 2)},
                                   {"measuredAt", t.measuredAtUtc},
                                   {"flowOff", t.flowOffTestData},
                                   {"rows", rows}});
    }
    c["tests"] = tests;
    mstch::array curves;
    for (const certificate::CertificatePage& p : pages) {
        // The pictures further down are chosen by the same condition in the same order. The two
        // must stay alike, as markers are filled by position: a difference would put a curve under
        // another meter's heading.
        const bool any = std::any_of(p.rows.begin(), p.rows.end(), [](auto& r) { return r.hasResult; });
        if (!any) continue;
        curves.push_back(mstch::map{{"meter", std::to_string(p.meter)},
                                    {"serial", trimmed(benchText(s.meters[p.meter].serialNumber))}});
        // The curve goes in through a partial of its own per meter below.
    }
    c["curves"] = curves;
    // Below form 4 the page says that the observations and the leakage test were not kept with the
    // series, which is different from saying that no leakage test was made.
    c["observationsKept"] = s.formVersion >= 4;
    // An empty text counts as false in the template and selects the sentence that no leakage test
    // had been made.
    c["leakageAt"] = s.leakage.testedAtUtc;
    c["leakageSeconds"] = std::to_string(s.leakage.seconds);
    c["leakageLitres"] = results::exactNumber(s.leakage.litres);
    c["tabla"] = s.bellTable.sha256;
    c["span"] = s.spans.sha256;
    c["previousHash"] = s.previousHash;
    c["hash"] = s.hash;
    c["signature"] = s.signature;
    c["simulated"] = s.simulated;

    // Each curve is its own rendering; the partial of a section is the curve of its meter.
    std::string html;
    // A copy, because the map from partials() is shared by all pages and must not gain this page's
    // marker.
    std::map<std::string, std::string> parts = templates::partials();
    std::vector<std::string> svgs;
    for (const certificate::CertificatePage& p : pages)
        if (std::any_of(p.rows.begin(), p.rows.end(), [](auto& r) { return r.hasResult; }))
            svgs.push_back(errorCurveSvg(p.rows));
    // The SVGs hold only numbers formatted here and fixed texts; they are put
    // in place of their markers after the page is rendered.
    parts["curve"] = "<!--curve-->";
    html = mstch::render(templates::seriesPage, c, parts);
    std::size_t at = 0;
    for (const std::string& svg : svgs) {
        at = html.find("<!--curve-->", at);
        if (at == std::string::npos) break;
        // 12 is the length of the marker and must change with it. A bench text cannot imitate the
        // marker, since the template library turns its angle brackets into entities.
        html.replace(at, 12, svg);
        // The search goes on behind the picture just inserted, so the second marker gets the
        // second picture.
        at += svg.size();
    }
    return html;
}

// One row for each place that a meter with this serial number held, in the order of the series
// given; a series that has the number in two places gives two rows. The stored number is converted
// by benchText before it is compared, so serial must come in as UTF-8. Outer blanks do not count
// on either side.
std::string meterHtml(const PageUser& user, const std::string& serial,
                      const std::vector<results::StoredSeries>& series) {
    mstch::map c = pageOf(user, "Meter " + serial);
    mstch::array rows;
    // The highest test number, not the count of tests. If one series has tests 1 and 2 and another
    // only test 3, there are three columns, and the rows of both series get three cells.
    int mostTests = 0;
    for (const results::StoredSeries& s : series)
        for (const results::TestResult& t : s.tests) mostTests = std::max(mostTests, t.test);
    for (const results::StoredSeries& s : series) {
        for (int m = 1; m <= 3; ++m) {
            if (trimmed(benchText(s.meters[m].serialNumber)) != trimmed(serial)) continue;
            mstch::array errors;
            // Judges this meter alone, over its tests in the series. FAIL stays once it is set,
            // and PASS can only replace NO RESULT: pass, fail, pass ends as FAIL. With no judged
            // test it stays NO RESULT.
            std::string verdict = "NO RESULT";
            for (int test = 1; test <= mostTests; ++test) {
                // Stays empty when the series has no such test, which sets it apart from ---, a
                // test that was made but gave no error for this meter.
                std::string e;
                for (const results::TestResult& t : s.tests)
                    if (t.test == test) {
                        const results::MeterResult& r = t.meters[m];
                        e = r.error ? number(*r.error, 2) : "---";
                        if (r.verdict == results::Verdict::fail) verdict = "FAIL";
                        else if (r.verdict == results::Verdict::pass && verdict != "FAIL") verdict = "PASS";
                    }
                // Pushed for a missing test too; without the empty cell the later errors would
                // slide under the wrong headings.
                errors.push_back(e);
            }
            rows.push_back(mstch::map{{"id", std::to_string(s.id)},
                                      {"stored", s.storedAtUtc},
                                      {"bench", benchText(s.benchId)},
                                      {"file", benchText(s.resultFile)},
                                      {"meter", std::to_string(m)},
                                      {"type", benchText(s.meters[m].type)},
                                      {"customer", benchText(s.meters[m].customer)},
                                      {"errors", errors},
                                      {"verdict", verdict},
                                      {"verdictClass", verdictClass(verdict)}});
        }
    }
    mstch::array heads;
    for (int t = 1; t <= mostTests; ++t) heads.push_back(std::to_string(t));
    c["testHeads"] = heads;
    c["rows"] = rows;
    return render(templates::meterPage, c);
}

namespace {

// Serves both the page and benchesJson. The values must all be std::string, as benchesJson takes
// them out with boost::get, which throws on another type; a bool or a number would work on the
// page only.
mstch::map benchRow(const results::LiveStateRow& b) {
    // An age exactly at the limit still counts as running.
    const bool running = b.ageSeconds <= results::notRunningAfterSeconds;
    const results::BenchLiveState& s = b.state;
    // The test number and the progress are blank unless a running bench is in an automatic test.
    // Flow rate, bell volume and sensor values are shown for a silent bench too, as it last wrote
    // them.
    const bool automatic = running && s.activity == results::BenchActivity::automaticTest;
    return mstch::map{{"bench", benchText(s.benchId)},
                      {"class", std::string(running ? "running" : "stale")},
                      {"state", running ? b.activityText : std::string("NOT RUNNING")},
                      {"test", automatic && s.test > 0 ? std::to_string(s.test) : std::string()},
                      {"progress", automatic ? number(s.progress, 0) : std::string()},
                      {"flow", number(s.flowRate, 0)},
                      {"bell", number(s.bellVolume, 1)},
                      {"bellTemperature", number(s.sensors[6], 2)},
                      {"bellPressure", number(s.sensors[1], 2)},
                      {"inlet", number(s.sensors[7], 2)},
                      {"outlet", number(s.sensors[8], 2)},
                      {"written", b.writtenAtUtc}};
}

}  // namespace

std::string benchesHtml(const PageUser& user, const std::vector<results::LiveStateRow>& benches) {
    mstch::map c = pageOf(user, "Benches");
    mstch::array rows;
    for (const results::LiveStateRow& b : benches) rows.push_back(benchRow(b));
    c["benches"] = rows;
    return render(templates::benchesPage, c);
}

// Sends the cells of the bench table as text, figures included, already rounded as on the page. No
// bench gives an empty array, not an error.
std::string benchesJson(const std::vector<results::LiveStateRow>& benches) {
    std::string out = "{\"benches\":[";
    for (std::size_t i = 0; i < benches.size(); ++i) {
        if (i > 0) out += ',';
        out += '{';
        bool first = true;
        // mstch::map is an ordered map, so the keys come out in alphabetical order and not as
        // benchRow lists them. A reader should go by the key, not by the position.
        for (const auto& [key, value] : benchRow(benches[i])) {
            if (!first) out += ',';
            first = false;
            out += jsonString(key) + ":" + jsonString(boost::get<std::string>(value));
        }
        out += '}';
    }
    return out + "]}";
}

// The form argument brings back the name and role typed before, together with the outcome of that
// attempt. The list itself is printed in the order given.
std::string usersHtml(const PageUser& user, const std::vector<WebUser>& users, const UserForm& form) {
    mstch::map c = pageOf(user, "Users");
    c["name"] = form.name;
    // At most one of the two flags is true, and it marks the option to preselect.
    c["viewer"] = form.role == Role::viewer;
    c["roleAdministrator"] = form.role == Role::administrator;
    c["message"] = form.message;
    // A refusal and a success share one paragraph and differ by class only. The text is plain data
    // and is escaped by the template.
    c["messageClass"] = std::string(form.refused ? "message" : "done");
    mstch::array rows;
    for (const WebUser& u : users)
        rows.push_back(mstch::map{{"name", u.name}, {"role", std::string(roleText(u.role))}, {"added", u.addedAtUtc}});
    c["users"] = rows;
    return render(templates::usersPage, c);
}

// The title serves for the browser's title bar and for the heading, both of which the frame
// prints.
std::string problemHtml(const PageUser& user, const std::string& title, const std::string& message) {
    mstch::map c = pageOf(user, title);
    c["message"] = message;
    return render(templates::problemPage, c);
}

}  // namespace web
