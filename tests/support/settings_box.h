// The operator at a screen whose settings file cannot be read or saved: the
// warning box is read and closed with a key, then the screen is left with
// F1 (as often as it asks).
#pragma once
#include "support/sim_platform.h"

#include <string>

struct SettingsBoxOperator {
    std::string box;  // the box's lines, "|" after each
    int boxes = 0;

    bool boxShown() const {
        return textAt(22, 9, 19) == " SETTINGS NOT READ " || textAt(22, 9, 20) == " SETTINGS NOT SAVED ";
    }
    void attach(SimPlatform& sim) {
        sim.keyboard.onIdle([this, &sim] {
            if (!sim.keyboard.empty()) return;
            const std::int64_t later = sim.clock.nowUs() + 1000000;  // the box drops keys typed before it waits
            if (boxShown()) {
                if (box.empty())
                    for (int line = 9; line <= 16; ++line) box += textAt(22, line, 37) + "|";
                ++boxes;
                sim.keyboard.type(" ", later);
            } else {
                sim.keyboard.type(platform::keys::f(1), later);
            }
        });
    }
};
