// The simulated speaker keeps every tone with its start time and duration.
#pragma once
#include "platform/platform.h"

#include <vector>

namespace platform {

struct Tone {
    std::int64_t startUs;
    int hz;
    std::int64_t durationUs;  // -1 while still sounding
};

class RecordedSpeaker : public SpeakerBackend {
public:
    explicit RecordedSpeaker(ClockBackend* clock) : clock_(clock) {}
    void tone(int hz) override;
    void off() override;
    std::vector<Tone> tones;

private:
    ClockBackend* clock_;
};

}  // namespace platform
