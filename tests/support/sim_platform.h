// The platform for tests: virtual clock with a time limit, scripted keys,
// headless console and recorded speaker. Creating one installs it.
#pragma once
#include "platform/console.h"
#include "platform/platform.h"
#include "sim/headless_console.h"
#include "sim/recorded_speaker.h"
#include "sim/scripted_keyboard.h"
#include "sim/virtual_clock.h"

#include <string>

struct SimPlatform {
    platform::VirtualClock clock;
    platform::ScriptedKeyboard keyboard;
    platform::HeadlessFrontEnd frontEnd;
    platform::RecordedSpeaker speaker{&clock};

    explicit SimPlatform(double limitSeconds = 4 * 3600.0) {
        clock.setLimitUs(static_cast<std::int64_t>(limitSeconds * 1e6));
        keyboard.setClock(&clock);
        clock.addSource(&keyboard);
        platform::Platform p;
        p.frontEnd = &frontEnd;
        p.keyboard = &keyboard;
        p.clock = &clock;
        p.speaker = &speaker;
        platform::install(p);
        platform::resetConsole();
    }
    // Uninstalls only itself: a platform made while this one still lived
    // (a fixture's second start) stays installed with its keys and clock.
    ~SimPlatform() {
        if (platform::current().clock == &clock) platform::install(platform::Platform{});
    }
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    void type(const std::string& bytes) { keyboard.type(bytes, clock.nowUs()); }
    double seconds() const { return static_cast<double>(const_cast<platform::VirtualClock&>(clock).nowUs()) / 1e6; }
};

// Screen reading helpers in screen positions.
inline std::string textAt(int column, int line, int length) { return platform::screenText(column, line, length); }
inline int fgAt(int column, int line) { return platform::screenAttr(column, line) & 0x0F; }
inline int bgAt(int column, int line) { return (platform::screenAttr(column, line) >> 4) & 0x07; }
inline bool blinkAt(int column, int line) { return (platform::screenAttr(column, line) & 0x80) != 0; }
