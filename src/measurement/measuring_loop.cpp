/*
 * Runs the passes of a test until the run's own end condition holds. The loop keeps no state
 * itself: it works through references into the run's record, so the run's steps see each new flow
 * rate and bell status at once.
 */
#include "measurement/measuring_loop.h"

#include "hardware/counter_board.h"
#include "hardware/deadlines.h"
#include "hardware/remote_modules.h"
#include "measurement/measuring_box.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "results/live_state.h"

#include <cstdint>

void checkBellLevel(BenchState& bench, BenchStatus& status, bool& atMinimum) {
    status = queryStatus(bench).value_or(status);  // no answer: the last answer stands
    // Only ever set here, so a later status above the minimum does not take the stop back.
    if ((status & statusBit::bellAboveMinimum) == 0) atMinimum = true;
}

void runMeasuringLoop(BenchState& bench, const MeasuringLoop& loop) {
    do {
        if (loop.firstSteps) loop.firstSteps();
        checkBellLevel(bench, loop.bellStatus, loop.stopped);
        readFlowRate(bench, loop.currentFlowRate);
        const std::int64_t now = runClockSeconds();
        const bool counts = !loop.flowSampleCounts || loop.flowSampleCounts(loop.currentFlowRate);
        sampleFlow(loop.samples, loop.currentFlowRate, now, counts);
        boxValue(47, 14, 6, platform::formatReal(loop.currentFlowRate, 0, 1));
        if (loop.readings) loop.readings();
        results::noteLiveValues(loop.currentFlowRate, loop.bellReading, bench.sensorValue);
        samplePass(bench, loop.samples);
        platform::delayMs(passMs);
        // Called without a check, unlike the optional steps: a run must supply over, since an
        // empty std::function throws when called.
        if (loop.lastSteps) loop.lastSteps();
    } while (!loop.over());
}
