// The module line failing during every operation of the tests menu, on the
// simulated bench in virtual time: silent, answering garbage or answering
// late, from the start or for a spell in the middle. Whatever the line does,
// the operation comes to its end on its own (no wait without end: the
// virtual clock's limit turns one into a failure), the program never ends
// with an error, and once the line answers again every valve is off by the
// time the operator leaves the tests menu.
#include "autotest/auto_bench.h"
#include "hardware/fill_bell.h"
#include "shell/flow_rate_adjustment.h"

#include <gtest/gtest.h>

#include <functional>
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

enum class Operation { filling, flowRateAdjustment, automaticSequence };

struct Scenario {
    const char* name;
    Operation operation;
    int module;
    ModuleFault fault;
    double from, until;  // seconds after the operation starts
};

std::string nameOf(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

class LineFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(LineFaults, OperationEndsOnItsOwnAndLeavesEveryValveOff) {
    const Scenario& s = GetParam();
    sim::SimSettings settings;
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
        }
    } catch (const platform::VirtualTimeLimit&) {
        FAIL() << "the operation was still waiting after six hours of bench time";
    }
    const double took = b.seconds() - t0;
    // Back in the tests menu until the line has answered for a while.
    const double back = std::max(b.seconds(), t0 + s.until) + 5;
    b.sim->keyboard.type("\x1b", static_cast<std::int64_t>(back * 1e6));
    runTestsMenu(b.bench);
    for (int v = 1; v <= 8; ++v) EXPECT_FALSE(b.model().valveOpen(v)) << "V" << v << " after " << took << " s";
}

// The spells are long enough to cover the part of each operation where the
// line matters most: the filling's level checks, the adjustment's display,
// the sequence's stabilisation and counting of test 1.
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
    {"SequenceSensorsGarbageThroughout", Operation::automaticSequence, 1, ModuleFault::garbage, 0, 3000},
    {"SequenceSensorsLateThroughout", Operation::automaticSequence, 1, ModuleFault::late, 0, 3000},
};

INSTANTIATE_TEST_SUITE_P(OnTheModuleLine, LineFaults, ::testing::ValuesIn(scenarios), nameOf);

}  // namespace
