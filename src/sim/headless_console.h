// The headless front end shows nothing; tests read the video memory.
#pragma once
#include "platform/platform.h"

namespace platform {

class HeadlessFrontEnd : public ConsoleFrontEnd {
public:
    void present() override { ++presents; }
    int presents = 0;
};

}  // namespace platform
