// The module line failing during every operation of the tests menu, on the
// simulated bench in virtual time: silent, answering garbage or answering
// late, from the start or for a spell in the middle. Whatever the line does,
// the operation comes to its end on its own (no wait without end: the
// virtual clock's limit turns one into a failure), the program never ends
// with an error, and once the line answers again every valve is off by the
// time the operator leaves the tests menu. What an operation shows as its
// result (a leakage volume, a manual run's errors) is the bench's truth;
// where it could not be measured (V2 never acknowledged open, the sensors
// never answered) it shows none and says why.
#include "autotest/auto_bench.h"
#include "manualtest/manual_bench.h"
#include "platform/runtime_error.h"
#include "hardware/fill_bell.h"
#include "shell/flow_rate_adjustment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

using sim::ModuleFault;

// Sets a module fault at one instant of virtual time and clears it at a
// later one, whatever the program is doing then.
struct FaultSpell : platform::TimeSource {
    sim::BenchModel& model;
    int module;  // 1 or 2
    ModuleFault fault;
    std::int64_t fromUs, untilUs;
    bool started = false, over = false;

    FaultSpell(sim::BenchModel& m, int mod, ModuleFault f, double from, double until)
        : model(m), module(mod), fault(f), fromUs(static_cast<std::int64_t>(from * 1e6)),
          untilUs(static_cast<std::int64_t>(until * 1e6)) {}
    std::int64_t nextEventUs(std::int64_t nowUs) override {
        if (!started) return std::max(nowUs, fromUs);
        if (!over) return std::max(nowUs, untilUs);
        return platform::never;
    }
    void advanceTo(std::int64_t us) override {
        if (!started && us >= fromUs) {
            started = true;
            set(fault);
        }
        if (started && !over && us >= untilUs) {
            over = true;
            set(ModuleFault::none);
        }
    }
    void set(ModuleFault f) {
        (module == 1 ? model.settings().module01Fault : model.settings().module02Fault) = f;
    }
};

enum class Operation { filling, flowRateAdjustment, automaticSequence, leakageTest, manualTest };

struct Scenario {
    const char* name;
    Operation operation;
    int module;
    ModuleFault fault;
    double from, until;  // seconds after the operation starts
    // The fault lasts until the operation is over; whatever the operation
    // shows as a result then is checked against the bench's truth.
    bool throughout = false;
    // The manual run's row when the run can have no result: why there is none.
    const char* noResultRow = nullptr;
    // The status query at F9 gets no answer: the bench-ready check refuses
    // the manual test before anything opens.
    bool refusedAsNotReady = false;
    // The manual run's closing of the flow line goes unacknowledged but the
    // all-off asked after it is acknowledged: the line is closed, and the
    // run gives its results.
    bool resultsAfterAllOff = false;
};

std::string nameOf(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

// The leakage test from the tests menu: F7, a test time of 30 s when it is
// asked, a key when the box waits with the result; what the box showed then.
struct LeakageOperator {
    AutoBench& b;
    bool f7Typed = false, timeTyped = false, resultSeen = false, noticeSeen = false, litSeen = false,
         over = false;
    std::string shownTime, shownVolume, shownStop;
    double overAt = 0;

    explicit LeakageOperator(AutoBench& bench) : b(bench) {}
    void onIdle() {
        if (!f7Typed) {
            f7Typed = true;
            b.sim->type(platform::keys::f(7));
            return;
        }
        const bool box = textAt(32, 11, 13) == "LEAKEAGE TEST";
        if (box && !timeTyped && textAt(25, 13, 24) == "TEST TIME(seg).........:") {
            timeTyped = true;
            b.sim->type("30\r");
        }
        if (box && !resultSeen && textAt(30, 16, 20) == "PRESS A KEY TO CLOSE") {
            resultSeen = true;
            shownTime = trimmed(textAt(49, 14, 7));
            shownVolume = trimmed(textAt(49, 15, 7));
            shownStop = trimmed(textAt(25, 12, 31));
            b.sim->keyboard.type("x", b.sim->clock.nowUs() + 300000);  // a moment later, as a person does
        }
        noticeSeen = noticeSeen || textAt(22, 9, 17) == " NO LEAKAGE TEST ";

        // Back in the tests menu: the footer's F7 no longer lit.
        const bool lit = fgAt(50, 23) == platform::yellow;
        litSeen = litSeen || lit;
        if (litSeen && !over && !lit) {
            over = true;
            overAt = b.seconds();
        }
    }
    static std::string trimmed(const std::string& text) {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) return "";
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
};

// The bench's own meter errors (the simulated bench's defaults).
constexpr double trueError[4] = {0, 0.80, -0.50, 0.25};
// 36 l/h: 0.30 L in the 30 s of the leakage test.
constexpr double leakLitresPerHour = 36;

class LineFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(LineFaults, OperationEndsOnItsOwnAndLeavesEveryValveOff) {
    const Scenario& s = GetParam();
    sim::SimSettings settings;
    settings.leakFlow = s.operation == Operation::leakageTest ? leakLitresPerHour : settings.leakFlow;
    // The bell starts half empty so that the filling has work to do.
    AutoBench b{settings, 6 * 3600.0};
    b.model().setBellLevel(s.operation == Operation::filling ? 300.0 : 100.0);
    const double t0 = b.seconds();
    FaultSpell spell(b.model(), s.module, s.fault, t0 + s.from, t0 + s.until);
    b.sim->clock.addSource(&spell);
    struct Remove {
        platform::VirtualClock& clock;
        platform::TimeSource* source;
        ~Remove() { clock.removeSource(source); }
    } remove{b.sim->clock, &spell};
    // Back in the tests menu, the operator stays until the line has answered
    // for a while, then leaves it with ESC.
    auto leaveAt = [&](double endOfOperation) {
        return static_cast<std::int64_t>((std::max(endOfOperation, t0 + s.until) + 5) * 1e6);
    };
    LeakageOperator leakage(b);
    ManualOperator manual(b);
    double ended = 0;
    try {
        switch (s.operation) {
        case Operation::filling: fillBell(b.bench); break;
        case Operation::flowRateAdjustment:
            // Line 1 of the prompt, ESC two minutes later.
            b.sim->keyboard.type("1", static_cast<std::int64_t>((t0 + 1) * 1e6));
            b.sim->keyboard.type("\x1b", static_cast<std::int64_t>((t0 + 120) * 1e6));
            adjustFlowRate(b.bench);
            break;
        case Operation::automaticSequence: runAutomaticSequence(b.bench); break;
        case Operation::leakageTest:
            b.sim->keyboard.onIdle([&] {
                const bool wasOver = leakage.over;
                leakage.onIdle();
                if (!wasOver && leakage.over) b.sim->keyboard.type(platform::keys::esc, leaveAt(b.seconds()));
            });
            runTestsMenu(b.bench);
            b.sim->keyboard.onIdle({});
            ASSERT_TRUE(leakage.over);
            ended = leakage.overAt;
            break;
        case Operation::manualTest: {
            if (s.refusedAsNotReady) {
                bool refused = false;
                ScreenWatch box(
                    b.sim->clock, [] { return textAt(28, 11, 22) == " TEST BENCH NOT READY "; },
                    [&] {
                        refused = true;
                        ended = b.seconds() + 4;
                    });
                b.sim->keyboard.type(platform::keys::f(9), static_cast<std::int64_t>((t0 + 1) * 1e6));
                b.sim->keyboard.type("1", static_cast<std::int64_t>((t0 + 2) * 1e6));
                b.sim->keyboard.type(platform::keys::esc, leaveAt(t0 + 10));
                runTestsMenu(b.bench);
                EXPECT_TRUE(refused) << "no TEST BENCH NOT READY box";
                EXPECT_FALSE(std::filesystem::exists("MANUAL.TXT")) << "a manual run began";
                break;
            }
            manual.runs = {{1}};
            // The operator notes the indexes when the final box shows and
            // types them a while later, as at the bench: the meters must
            // have stopped by then.
            manual.finalTypingDelayUs = 15000000;
            bool logOpen = false;
            manual.watch = [&] {
                if (b.bench.manualLog.isOpen()) logOpen = true;
                if (logOpen && !b.bench.manualLog.isOpen() && ended == 0) {
                    ended = b.seconds();
                    manual.leaveNotBeforeUs = leaveAt(ended);
                }
            };
            manual.work();
            ASSERT_EQ(manual.logs.size(), 1u) << "the manual run never ended";
            break;
        }
        }
    } catch (const platform::VirtualTimeLimit&) {
        FAIL() << "the operation was still waiting after six hours of bench time";
    } catch (const platform::RunTimeError& error) {
        FAIL() << "the program ended with " << error.message();
    }
    if (ended == 0) ended = b.seconds();
    const double took = ended - t0;
    if (s.throughout) {
        EXPECT_LT(ended, t0 + s.until) << "the fault did not last the whole operation";
    }
    if (s.operation != Operation::leakageTest && s.operation != Operation::manualTest) {
        const double back = std::max(b.seconds(), t0 + s.until) + 5;
        b.sim->keyboard.type("\x1b", static_cast<std::int64_t>(back * 1e6));
        runTestsMenu(b.bench);
    }
    for (Valve v : allValves) EXPECT_FALSE(b.model().valveOpen(v)) << valveName(v) << " after " << took << " s";
    // The event log as witness: every valve's last event is its closing.
    std::map<std::string, bool> open;
    for (const sim::SimEvent& e : b.model().events()) {
        const std::size_t blank = e.text.find(' ');
        if (e.text.size() < 4 || e.text[0] != 'V' || blank != 2) continue;
        if (e.text.substr(3) == "open") open[e.text.substr(0, 2)] = true;
        if (e.text.substr(3) == "closed") open[e.text.substr(0, 2)] = false;
    }
    for (const auto& [valve, isOpen] : open) EXPECT_FALSE(isOpen) << valve << " left open in the event log";
    if (s.operation == Operation::leakageTest) {
        // A volume in the box is the leak's over the time shown; where V2
        // was never known to be open, no volume is shown.
        if (leakage.resultSeen && leakage.shownStop.empty()) {
            EXPECT_EQ(leakage.shownTime, "30");
            EXPECT_NEAR(std::atof(leakage.shownVolume.c_str()), leakLitresPerHour / 3600 * 30, 0.025)
                << leakage.shownVolume;
        }
        // (A late answer may still come in time for the next command and be
        // taken for its acknowledgement: nothing on the line tells them apart.)
        if (s.module == 2 && s.throughout && s.fault != ModuleFault::late) {
            EXPECT_FALSE(leakage.resultSeen) << "a volume without V2 known open";
        }
        EXPECT_NE(leakage.resultSeen, leakage.noticeSeen) << "either the result or the box that says why there is none";
    }
    if (s.operation == Operation::automaticSequence) {
        // A test with results shows the meters' own errors, whatever the line
        // did while it ran.
        for (int t = 1; t <= 3; ++t) {
            if (b.bench.meanFlowRate[t] == 0) continue;
            for (int m = 1; m <= 3; ++m)
                EXPECT_NEAR(b.bench.meterError[t][m], trueError[m], 0.05) << "test " << t << ", meter " << m;
        }
    }
    if (s.operation == Operation::manualTest) {
        // Results on the screen are the meters' own errors; a run whose
        // sensors never answered shows none.
        const bool hasResult = b.bench.meanFlowRate[1] != 0;
        if (hasResult) {
            for (int m = 1; m <= 3; ++m) {
                EXPECT_NEAR(b.bench.meterError[1][m], trueError[m], 0.05) << "meter " << m;
                EXPECT_EQ(textAt(5 + 7 * (m - 1), 12, 6), platform::formatReal(b.bench.meterError[1][m], 6, 2));
            }
        } else {
            EXPECT_EQ(textAt(5, 12, 21).find('.'), std::string::npos) << "a figure in a row without result";
        }
        if (s.resultsAfterAllOff) {
            EXPECT_TRUE(hasResult) << "all off was acknowledged after the flow line's closing: " << textAt(2, 12, 24);
        }
        if (s.noResultRow) {
            EXPECT_FALSE(hasResult) << "a result that could not be measured";
            EXPECT_EQ(textAt(2, 12, 24), s.noResultRow);
        }
    }
}

// The spells are long enough to cover the part of each operation where the
// line matters most: the filling's level checks, the adjustment's display,
// the sequence's stabilisation and counting of test 1, the leakage test's
// opening of V2, its timed phase and its closing, the manual run's timed
// phase and its end with the final readings.
const Scenario scenarios[] = {
    {"FillingStatusSilent", Operation::filling, 2, ModuleFault::silent, 5, 400},
    {"FillingStatusGarbage", Operation::filling, 2, ModuleFault::garbage, 5, 400},
    {"FillingStatusLate", Operation::filling, 2, ModuleFault::late, 5, 400},
    {"AdjustmentStatusSilent", Operation::flowRateAdjustment, 2, ModuleFault::silent, 10, 60},
    {"AdjustmentStatusGarbage", Operation::flowRateAdjustment, 2, ModuleFault::garbage, 10, 60},
    {"AdjustmentStatusLate", Operation::flowRateAdjustment, 2, ModuleFault::late, 10, 60},
    {"AdjustmentSensorsSilent", Operation::flowRateAdjustment, 1, ModuleFault::silent, 0, 100},
    {"SequenceStatusSilentDuringTest1", Operation::automaticSequence, 2, ModuleFault::silent, 30, 200},
    {"SequenceStatusGarbageDuringTest1", Operation::automaticSequence, 2, ModuleFault::garbage, 30, 200},
    {"SequenceStatusLateDuringTest1", Operation::automaticSequence, 2, ModuleFault::late, 30, 200},
    {"SequenceSensorsSilentDuringTest1", Operation::automaticSequence, 1, ModuleFault::silent, 30, 200},
    {"SequenceSensorsSilentUntilTest1Counts", Operation::automaticSequence, 1, ModuleFault::silent, 0, 60},
    {"SequenceSensorsGarbageThroughout", Operation::automaticSequence, 1, ModuleFault::garbage, 0, 3000},
    {"SequenceSensorsLateThroughout", Operation::automaticSequence, 1, ModuleFault::late, 0, 3000},
    {"LeakageValvesSilentAtTheStart", Operation::leakageTest, 2, ModuleFault::silent, 0, 5},
    {"LeakageValvesSilentInTheTimedPhase", Operation::leakageTest, 2, ModuleFault::silent, 20, 35},
    {"LeakageValvesGarbageInTheTimedPhase", Operation::leakageTest, 2, ModuleFault::garbage, 20, 35},
    {"LeakageValvesSilentAtTheEnd", Operation::leakageTest, 2, ModuleFault::silent, 40, 120},
    {"LeakageValvesLateAtTheEnd", Operation::leakageTest, 2, ModuleFault::late, 40, 120},
    {"LeakageValvesSilentThroughout", Operation::leakageTest, 2, ModuleFault::silent, 0, 200, true},
    {"LeakageValvesGarbageThroughout", Operation::leakageTest, 2, ModuleFault::garbage, 0, 200, true},
    {"LeakageValvesLateThroughout", Operation::leakageTest, 2, ModuleFault::late, 0, 200, true},
    {"ManualStatusSilentInTheRun", Operation::manualTest, 2, ModuleFault::silent, 10, 40},
    {"ManualStatusGarbageInTheRun", Operation::manualTest, 2, ModuleFault::garbage, 10, 40},
    {"ManualStatusSilentAtTheEndOfTheRun", Operation::manualTest, 2, ModuleFault::silent, 50, 200, false,
     "1  VALVES NOT ANSWERING "},
    {"ManualStatusLateAtTheEndOfTheRun", Operation::manualTest, 2, ModuleFault::late, 50, 200, false, nullptr, false,
     true},
    {"ManualStatusSilentThroughout", Operation::manualTest, 2, ModuleFault::silent, 0, 300, true, nullptr, true},
    {"ManualStatusGarbageThroughout", Operation::manualTest, 2, ModuleFault::garbage, 0, 300, true, nullptr, true},
    {"ManualStatusLateThroughout", Operation::manualTest, 2, ModuleFault::late, 0, 300, true, nullptr, true},
    {"ManualSensorsSilentInTheRun", Operation::manualTest, 1, ModuleFault::silent, 10, 40},
    {"ManualSensorsSilentUntilTheMiddleOfTheRun", Operation::manualTest, 1, ModuleFault::silent, 0, 30},
    {"ManualSensorsGarbageUntilTheMiddleOfTheRun", Operation::manualTest, 1, ModuleFault::garbage, 0, 30},
    {"ManualSensorsSilentThroughout", Operation::manualTest, 1, ModuleFault::silent, 0, 300, true,
     "1  SENSORS NOT ANSWERING"},
    {"ManualSensorsGarbageThroughout", Operation::manualTest, 1, ModuleFault::garbage, 0, 300, true,
     "1  SENSORS NOT ANSWERING"},
    {"ManualSensorsLateThroughout", Operation::manualTest, 1, ModuleFault::late, 0, 300, true,
     "1  SENSORS NOT ANSWERING"},
};

INSTANTIATE_TEST_SUITE_P(OnTheModuleLine, LineFaults, ::testing::ValuesIn(scenarios), nameOf);

}  // namespace
