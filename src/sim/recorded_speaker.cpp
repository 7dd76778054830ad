/*
 * Logs tones by the clock; a new tone first closes the one still sounding, and a repeated off()
 * changes nothing.
 */
#include "sim/recorded_speaker.h"

namespace platform {

void RecordedSpeaker::tone(int hz) {
    off();
    tones.push_back({clock_->nowUs(), hz, -1});
}

void RecordedSpeaker::off() {
    if (!tones.empty() && tones.back().durationUs < 0) tones.back().durationUs = clock_->nowUs() - tones.back().startUs;
}

}  // namespace platform
