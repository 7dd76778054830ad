// The columns of the tables a stored series fills, written once: each walk
// names a table's columns in the order of its insert and of its select, and
// serves the writing (binding the fields) as well as the reading.
#pragma once
#include "results/sql_session.h"
#include "results/stored_series.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace results {

// series: one row per stored series (its id is the database's own).
template <class Series, class Walker>
void seriesColumns(Series& s, Walker& w) {
    w.text("uid", s.uid);
    w.text("bench_id", s.benchId);
    w.integer("bench_sequence", s.benchSequence);
    w.text("stored_at_utc", s.storedAtUtc);
    w.text("result_file", s.resultFile);
    w.text("operator", s.operatorName);
    w.text("test_date", s.testDate);
    w.text("remarks", s.remarks);
    w.text("max_error", s.maxErrorText);
    w.text("min_error", s.minErrorText);
    w.text("tolerance", s.toleranceText);
    w.text("cyclic_volume", s.cyclicVolumeText);
    w.text("marks", s.marksText);
    w.text("tabla_sha256", s.bellTable.sha256);
    w.text("span_sha256", s.spans.sha256);
    w.text("previous_hash", s.previousHash);
    w.text("hash", s.hash);
    w.integer("form_version", s.formVersion);
    w.flag("simulated", s.simulated);
    w.text("signature", s.signature);
    w.text("program_version", s.programVersion);
    w.text("leakage_tested_at_utc", s.leakage.testedAtUtc);
    w.integer("leakage_seconds", s.leakage.seconds);
    w.number("leakage_litres", s.leakage.litres);
}

// series_meter: one row per meter position, after (series_id, meter).
template <class Meter, class Walker>
void meterColumns(Meter& m, Walker& w) {
    w.text("type", m.type);
    w.text("model", m.model);
    w.text("manufacturer", m.manufacturer);
    w.text("serial_number", m.serialNumber);
    w.text("customer", m.customer);
    w.text("cyclic_volume", m.cyclicVolume);
    w.text("max_pressure", m.maxPressure);
}

// series_test: one row per test done, after series_id.
template <class Test, class Walker>
void testColumns(Test& t, Walker& w) {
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
    w.text("measured_at_utc", t.measuredAtUtc);
    w.flag("flow_off_test_data", t.flowOffTestData);
    w.text("tabla_sha256", t.bellTableSha256);
    w.text("span_sha256", t.spansSha256);
}

// test_result: one row per meter of a test done, after (series_id, test, meter).
template <class Result, class Walker>
void resultColumns(Result& r, Walker& w) {
    w.optionalNumber("error", r.error);
    w.number("pressure_loss", r.pressureLoss);
    w.optionalFlag("high", r.high);
    w.number("lowest_error", r.lowestError);
    w.number("highest_error", r.highestError);
    w.verdict("verdict", r.verdict);
    w.number("meter_temperature", r.temperature);
    w.number("meter_absolute_pressure", r.absolutePressure);
}

// test_run: one row per run of a test done, after (series_id, test).
template <class Run, class Walker>
void runColumns(Run& r, Walker& w) {
    w.integer("run", r.run);
    w.text("measured_at_utc", r.measuredAtUtc);
    w.number("mean_flow_rate", r.meanFlowRate);
    w.number("bell_temperature", r.bellTemperature);
    w.number("bell_pressure", r.bellPressure);
    w.number("inlet_temperature", r.inletTemperature);
    w.number("outlet_temperature", r.outletTemperature);
    w.number("atmospheric_pressure", r.atmosphericPressure);
    w.number("meter_constant", r.meterConstant);
    w.number("real_test_volume", r.realTestVolume);
    w.integer("test_pulses", r.testPulses);
    w.integer("bell_count_at_start", r.bellCountAtStart);
    w.integer("bell_count_at_end", r.bellCountAtEnd);
    w.integer("run_seconds", r.runSeconds);
    w.number("initial_bell_reading", r.initialBellReading);
    w.number("final_bell_reading", r.finalBellReading);
}

// run_meter: one row per meter of a run, after (series_id, test, run, meter).
template <class Meter, class Walker>
void runMeterColumns(Meter& m, Walker& w) {
    w.optionalNumber("error", m.error);
    w.number("corrected_volume", m.correctedVolume);
    w.number("pressure_loss", m.pressureLoss);
    w.integer("first_channel_value", m.firstChannelValue);
    w.integer("last_channel_value", m.lastChannelValue);
    w.integer("pulses", m.pulses);
    w.number("initial_reading", m.initialReading);
    w.number("final_reading", m.finalReading);
}

// result_decision: the verdict a certificate prints, with its rule, one row
// per meter of a test done, after (series_id, test, meter); form 5 on.
template <class Result, class Walker>
void decisionColumns(Result& r, Walker& w) {
    w.text("rule", r.decisionRule);
    w.text("decision", r.decision);
}

// The names of a walk's columns, comma-separated.
struct ColumnNames {
    std::string list;
    void add(std::string_view name) {
        if (!list.empty()) list += ", ";
        list.append(name);
    }
    template <class T>
    void text(std::string_view n, const T&) { add(n); }
    template <class T>
    void integer(std::string_view n, const T&) { add(n); }
    template <class T>
    void number(std::string_view n, const T&) { add(n); }
    template <class T>
    void optionalNumber(std::string_view n, const T&) { add(n); }
    template <class T>
    void optionalFlag(std::string_view n, const T&) { add(n); }
    template <class T>
    void verdict(std::string_view n, const T&) { add(n); }
    template <class T>
    void flag(std::string_view n, const T&) { add(n); }
};

// The fields of a walk as statement parameters, appended in order.
struct ColumnValues {
    SqlRow& row;
    void text(std::string_view, const std::string& v) { row.emplace_back(v); }
    template <class Int>
    void integer(std::string_view, const Int& v) { row.emplace_back(static_cast<std::int64_t>(v)); }
    void number(std::string_view, const double& v) { row.emplace_back(v); }
    void optionalNumber(std::string_view, const std::optional<double>& v) {
        if (v) row.emplace_back(*v);
        else row.emplace_back(std::monostate{});
    }
    void optionalFlag(std::string_view, const std::optional<bool>& v) {
        if (v) row.emplace_back(*v);
        else row.emplace_back(std::monostate{});
    }
    void verdict(std::string_view, const Verdict& v) { row.emplace_back(std::string(verdictText(v))); }
    void flag(std::string_view, const bool& v) { row.emplace_back(v); }
};

// The fields of a walk read from a row, from a column on.
// Reads a row once: its texts are moved out of it.
struct ColumnReader {
    SqlRow& row;
    std::size_t at = 0;
    [[noreturn]] static void wrong(std::string_view name) {
        throw std::runtime_error("stored column " + std::string(name) + " is not of its kind");
    }
    SqlValue& next() {
        if (at >= row.size()) wrong("beyond the row");
        return row[at++];
    }
    void text(std::string_view n, std::string& v) {
        SqlValue& x = next();
        if (auto* t = std::get_if<std::string>(&x)) v = std::move(*t);
        else if (std::holds_alternative<std::monostate>(x)) v.clear();
        else wrong(n);
    }
    template <class Int>
    void integer(std::string_view n, Int& v) {
        const auto* i = std::get_if<std::int64_t>(&next());
        if (!i) wrong(n);
        v = static_cast<Int>(*i);
    }
    static bool real(const SqlValue& x, double& v) {
        if (const auto* d = std::get_if<double>(&x)) v = *d;
        else if (const auto* i = std::get_if<std::int64_t>(&x)) v = static_cast<double>(*i);
        else return false;
        return true;
    }
    void number(std::string_view n, double& v) {
        if (!real(next(), v)) wrong(n);
    }
    void optionalNumber(std::string_view n, std::optional<double>& v) {
        const SqlValue& x = next();
        v.reset();
        if (std::holds_alternative<std::monostate>(x)) return;
        double d = 0;
        if (!real(x, d)) wrong(n);
        v = d;
    }
    void optionalFlag(std::string_view n, std::optional<bool>& v) {
        const SqlValue& x = next();
        v.reset();
        if (const auto* b = std::get_if<bool>(&x)) v = *b;
        else if (const auto* i = std::get_if<std::int64_t>(&x)) v = *i != 0;
        else if (!std::holds_alternative<std::monostate>(x)) wrong(n);
    }
    void verdict(std::string_view n, Verdict& v) {
        std::string t;
        text(n, t);
        if (!verdictFromText(t, v)) v = Verdict::noResult;
    }
    void flag(std::string_view n, bool& v) {
        std::optional<bool> f;
        optionalFlag(n, f);
        if (!f) wrong(n);
        v = *f;
    }
};

// "uid, bench_id, ..." of each table's walk.
std::string seriesColumnNames();
std::string meterColumnNames();
std::string testColumnNames();
std::string resultColumnNames();
std::string runColumnNames();
std::string runMeterColumnNames();
std::string decisionColumnNames();
// "$1, $2, ..., $n".
std::string placeholders(std::size_t n, std::size_t from = 1);

}  // namespace results
