// The speaker on a Linux PC: the PC speaker through the console's tone
// ioctl where the machine lets us, else the terminal bell once per tone.
#pragma once
#include "platform/platform.h"

namespace platform {

class TerminalSpeaker : public SpeakerBackend {
public:
    explicit TerminalSpeaker(ConsoleFrontEnd* frontEnd);
    ~TerminalSpeaker() override;
    void tone(int hz) override;
    void off() override;

private:
    ConsoleFrontEnd* frontEnd_;
    int consoleFd_ = -1;
};

}  // namespace platform
