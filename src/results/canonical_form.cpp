/*
 * Writes a stored series as one exact text, reads that text back, and hashes it. seriesFields is
 * the single list of fields; it runs with a FormWriter to append them, or with a FormReader to
 * take them off in the same order and throw at the first mismatch. chainHash is the SHA-256 of the
 * written text, which ends with the hash of the previous series, so the series form a chain.
 * Random series ids and the fixed words for verdicts are made here too.
 */
#include "results/canonical_form.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <cstdio>
#include <string_view>

namespace results {

const std::string firstPreviousHash(64, '0');

// With no precision given, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1". The same value therefore gives the same text and the same
// hash.
std::string exactNumber(double v) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// The whole text must be the number: "1.5x" gives false, though v may already hold 1.5. Empty text
// gives false too.
bool readExactNumber(const std::string& text, double& v) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {

struct FormWriter {
    std::string out;
    // A field is the name, '=', the value's length in bytes, ':', the value and a newline:
    // text("uid", "ab") appends "uid=2:ab" and the newline. Because of the length, a value may
    // itself hold '=', ':' or newlines.
    void text(std::string_view name, const std::string& value) {
        out.append(name);
        out += '=';
        out += std::to_string(value.size());
        out += ':';
        out += value;
        out += '\n';
    }
    template <class Int>
    void integer(std::string_view name, const Int& value) {
        text(name, std::to_string(value));
    }
    void number(std::string_view name, const double& value) { text(name, exactNumber(value)); }
    // A missing value is written as an empty text, "error=0:", and so stays distinct from a zero,
    // "error=1:0".
    void optionalNumber(std::string_view name, const std::optional<double>& value) {
        text(name, value ? exactNumber(*value) : std::string());
    }
    void optionalFlag(std::string_view name, const std::optional<bool>& value) {
        text(name, value ? std::string(*value ? "1" : "0") : std::string());
    }
    void verdict(std::string_view name, const Verdict& value) { text(name, verdictText(value)); }
    void version(std::string_view name, const int& value) { integer(name, value); }
    void flag(std::string_view name, const bool& value) { text(name, value ? "1" : "0"); }
    // The limit matters to FormReader; it is accepted here so that one call in seriesFields suits
    // both walkers.
    template <class T>
    void count(std::string_view name, const std::vector<T>& items, std::size_t /*most*/ = 3) {
        integer(name, items.size());
    }
    void settings(std::string_view name, const StoredSettings& items) {
        integer(name, items.size());
        for (const auto& [key, value] : items) {
            text("setting_name", key);
            text("setting_value", value);
        }
    }
};

// Has the same member names as FormWriter, so seriesFields compiles with either. It keeps a
// reference to the text, which must outlive it, and at is the offset of the first unread byte.
struct FormReader {
    const std::string& in;
    std::size_t at = 0;
    [[noreturn]] static void damaged(std::string_view name) {
        throw std::runtime_error("damaged series record at field " + std::string(name));
    }
    // Checks the name expected here, then takes the value by its length. With "uid=2:ab" and a
    // newline from offset 0, at becomes 4, the colon is at 5, the length is 2, the newline must be
    // at 5 + 1 + 2 = 8, the value is the two bytes from 6, and at ends at 9.
    std::string next(std::string_view name) {
        if (in.compare(at, name.size(), name) != 0 || at + name.size() >= in.size() || in[at + name.size()] != '=')
            damaged(name);
        at += name.size() + 1;
        std::size_t colon = in.find(':', at);
        if (colon == std::string::npos) damaged(name);
        std::size_t length = 0;
        auto [end, ec] = std::from_chars(in.data() + at, in.data() + colon, length);
        if (ec != std::errc() || end != in.data() + colon || colon + 1 + length >= in.size() + 0 ||
            in[colon + 1 + length] != '\n')
            damaged(name);
        std::string value = in.substr(colon + 1, length);
        at = colon + 2 + length;
        return value;
    }
    void text(std::string_view name, std::string& value) { value = next(name); }
    template <class Int>
    void integer(std::string_view name, Int& value) {
        const std::string t = next(name);
        // A number too large for Int, or with anything after it, counts as damage.
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (ec != std::errc() || end != t.data() + t.size()) damaged(name);
    }
    void number(std::string_view name, double& value) {
        if (!readExactNumber(next(name), value)) damaged(name);
    }
    void optionalNumber(std::string_view name, std::optional<double>& value) {
        const std::string t = next(name);
        value.reset();
        if (t.empty()) return;
        double v = 0;
        if (!readExactNumber(t, v)) damaged(name);
        value = v;
    }
    void optionalFlag(std::string_view name, std::optional<bool>& value) {
        const std::string t = next(name);
        value.reset();
        if (t.empty()) return;
        if (t != "0" && t != "1") damaged(name);
        value = t == "1";
    }
    void verdict(std::string_view name, Verdict& value) {
        if (!verdictFromText(next(name), value)) damaged(name);
    }
    void flag(std::string_view name, bool& value) {
        const std::string t = next(name);
        if (t != "0" && t != "1") damaged(name);
        value = t == "1";
    }
    void version(std::string_view name, int& value) {
        integer(name, value);
        // Refuses a form newer than this code knows, whose fields it could not name.
        if (value < 1 || value > currentFormVersion) damaged(name);
    }
    template <class T>
    void count(std::string_view name, std::vector<T>& items, std::size_t most = 3) {
        std::size_t n = 0;
        integer(name, n);
        // Checked before resize, so a damaged count cannot ask for a huge vector. The loops of
        // seriesFields then fill the resized elements in place.
        if (n > most) damaged(name);
        items.resize(n);
    }
    // In the order of their names, each once: the form of a set is one text.
    void settings(std::string_view name, StoredSettings& items) {
        std::size_t n = 0;
        integer(name, n);
        if (n > 1000) damaged(name);
        items.clear();
        for (std::size_t i = 0; i < n; ++i) {
            std::string key = next("setting_name");
            if (!items.empty() && !(items.rbegin()->first < key)) damaged("setting_name");
            // The names come in rising order, so the end is the right place and the hint spares a
            // search.
            items.emplace_hint(items.end(), std::move(key), next("setting_value"));
        }
    }
};

// The field order of the canonical form. Changing it changes every hash:
// a new order needs a new form version and verify must know both.
template <class Series, class Walker>
void seriesFields(Series& s, Walker& w) {
    // Comes first because the lines below decide by it which fields exist; on reading, this call
    // is what sets formVersion.
    w.version("form", s.series.formVersion);
    // Each form adds to the one before, so an older series keeps its text and its hash. Form 3,
    // for example, has the simulated flag, the program version and the settings, but no leakage,
    // runs or decision fields.
    const bool version2 = s.series.formVersion >= 2, version3 = s.series.formVersion >= 3,
               version4 = s.series.formVersion >= 4, version5 = s.series.formVersion >= 5;
    w.text("uid", s.series.uid);
    w.text("bench_id", s.series.benchId);
    w.integer("bench_sequence", s.series.benchSequence);
    w.text("stored_at_utc", s.series.storedAtUtc);
    w.text("result_file", s.series.resultFile);
    w.text("operator", s.series.operatorName);
    w.text("test_date", s.series.testDate);
    w.text("remarks", s.series.remarks);
    // No count precedes the meters: on reading, the loop takes as many as a newly made
    // StoredSeries holds, so that number is part of the form.
    for (auto& m : s.series.meters) {
        w.text("meter_type", m.type);
        w.text("meter_model", m.model);
        w.text("meter_manufacturer", m.manufacturer);
        w.text("meter_serial_number", m.serialNumber);
        w.text("meter_customer", m.customer);
        w.text("meter_cyclic_volume", m.cyclicVolume);
        w.text("meter_max_pressure", m.maxPressure);
    }
    w.text("max_error", s.series.maxErrorText);
    w.text("min_error", s.series.minErrorText);
    w.text("tolerance", s.series.toleranceText);
    w.text("cyclic_volume", s.series.cyclicVolumeText);
    w.text("marks", s.series.marksText);
    if (version2) w.flag("simulated", s.series.simulated);
    if (version3) {
        w.text("program_version", s.series.programVersion);
        w.settings("settings", s.series.settings);
    }
    if (version4) {
        w.text("leakage_tested_at_utc", s.series.leakage.testedAtUtc);
        w.integer("leakage_seconds", s.series.leakage.seconds);
        w.number("leakage_litres", s.series.leakage.litres);
    }
    w.count("tests", s.series.tests);
    for (auto& t : s.series.tests) {
        w.integer("test", t.test);
        w.text("kind", t.kind);
        w.number("mean_flow_rate", t.meanFlowRate);
        w.text("flow_rate_setting", t.flowRateText);
        w.text("test_volume_setting", t.testVolumeText);
        w.number("bell_temperature", t.bellTemperature);
        w.number("bell_pressure", t.bellPressure);
        w.number("inlet_temperature", t.inletTemperature);
        w.number("outlet_temperature", t.outletTemperature);
        w.number("atmospheric_pressure", t.atmosphericPressure);
        if (version2) {
            w.text("measured_at_utc", t.measuredAtUtc);
            w.flag("flow_off_test_data", t.flowOffTestData);
            w.text("test_tabla_sha256", t.bellTableSha256);
            w.text("test_span_sha256", t.spansSha256);
        }
        for (auto& r : t.meters) {
            w.optionalNumber("error", r.error);
            w.number("pressure_loss", r.pressureLoss);
            w.optionalFlag("high", r.high);
            w.number("lowest_error", r.lowestError);
            w.number("highest_error", r.highestError);
            w.verdict("verdict", r.verdict);
            w.number("meter_temperature", r.temperature);
            w.number("meter_absolute_pressure", r.absolutePressure);
            if (version5) {
                w.text("decision_rule", r.decisionRule);
                w.text("decision", r.decision);
            }
        }
        // Forms 1 to 3 end a test here; a field added further down would be missing from them.
        if (!version4) continue;
        w.count("runs", t.runs, maxStoredRuns);
        for (auto& run : t.runs) {
            w.integer("run", run.run);
            w.text("run_measured_at_utc", run.measuredAtUtc);
            w.number("run_mean_flow_rate", run.meanFlowRate);
            w.number("run_bell_temperature", run.bellTemperature);
            w.number("run_bell_pressure", run.bellPressure);
            w.number("run_inlet_temperature", run.inletTemperature);
            w.number("run_outlet_temperature", run.outletTemperature);
            w.number("run_atmospheric_pressure", run.atmosphericPressure);
            w.number("run_meter_constant", run.meterConstant);
            w.number("run_real_test_volume", run.realTestVolume);
            w.integer("run_test_pulses", run.testPulses);
            w.integer("run_bell_count_at_start", run.bellCountAtStart);
            w.integer("run_bell_count_at_end", run.bellCountAtEnd);
            w.integer("run_seconds", run.runSeconds);
            w.number("run_initial_bell_reading", run.initialBellReading);
            w.number("run_final_bell_reading", run.finalBellReading);
            for (auto& m : run.meters) {
                w.optionalNumber("run_error", m.error);
                w.number("run_corrected_volume", m.correctedVolume);
                w.number("run_pressure_loss", m.pressureLoss);
                w.integer("run_first_channel_value", m.firstChannelValue);
                w.integer("run_last_channel_value", m.lastChannelValue);
                w.integer("run_pulses", m.pulses);
                w.number("run_initial_reading", m.initialReading);
                w.number("run_final_reading", m.finalReading);
            }
        }
    }
    w.text("tabla_sha256", s.series.bellTable.sha256);
    w.text("span_sha256", s.series.spans.sha256);
    // Ties this series to the one before: a change there gives a new hash there, which no longer
    // agrees with the one kept here.
    w.text("previous_hash", s.series.previousHash);
}

template <class Series>
struct Versioned {
    // A const StoredSeries for writing, a plain one for reading; being a reference, it lets the
    // reader fill the caller's object.
    Series& series;
};

std::string hexOf(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

std::string digestHex(const void* data, std::size_t size) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, md, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 not available");
    return hexOf(md, length);
}

}  // namespace

std::string canonicalForm(const StoredSeries& series) {
    Versioned<const StoredSeries> v{series};
    FormWriter w;
    seriesFields(v, w);
    return w.out;
}

StoredSeries seriesFromCanonicalForm(const std::string& form) {
    StoredSeries series;
    Versioned<StoredSeries> v{series};
    FormReader r{form};
    seriesFields(v, r);
    // Text left over after the last field is damage too.
    if (r.at != form.size()) FormReader::damaged("form");
    // The form holds only the SHA-256 of these two files, so their names are set here; their
    // contents do not come back from it.
    series.bellTable.name = "TABLA.DAT";
    series.spans.name = "SPAN.DAT";
    return series;
}

std::string sha256Hex(const std::string& bytes) { return digestHex(bytes.data(), bytes.size()); }
std::string sha256Hex(const std::vector<std::uint8_t>& bytes) { return digestHex(bytes.data(), bytes.size()); }

std::string chainHash(const StoredSeries& series) { return sha256Hex(canonicalForm(series)); }

std::string newSeriesUid() {
    // 16 random bytes give 32 hex digits; a failing source throws instead of giving an id that
    // might repeat.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random source for the series id");
    return hexOf(bytes, sizeof bytes);
}

// These words go into the form, so changing one changes the hash of each series that holds it, and
// verdictFromText must know the same words. A value outside the three cases also ends as "NO
// RESULT".
const char* verdictText(Verdict v) {
    switch (v) {
    case Verdict::pass: return "PASS";
    case Verdict::fail: return "FAIL";
    case Verdict::noResult: break;
    }
    return "NO RESULT";
}

// Takes only the exact words of verdictText; on other text v keeps its old value.
bool verdictFromText(const std::string& text, Verdict& v) {
    if (text == "PASS") v = Verdict::pass;
    else if (text == "FAIL") v = Verdict::fail;
    else if (text == "NO RESULT") v = Verdict::noResult;
    else return false;
    return true;
}

}  // namespace results
