// Keys for tests: bytes of the DOS key stream queued with the virtual time at
// which they become available, and a hook that runs whenever the program
// polls the keyboard and finds nothing, so a test can react to the screen.
#pragma once
#include "platform/platform.h"

#include <deque>
#include <functional>
#include <string>

namespace platform {

namespace keys {
// Extended keys as the two bytes of the key stream.
std::string f(int n);        // F1..F10
std::string shiftF(int n);
std::string ctrlF(int n);
std::string altF(int n);
inline const std::string up = std::string("\0H", 2);
inline const std::string down = std::string("\0P", 2);
inline const std::string left = std::string("\0K", 2);
inline const std::string right = std::string("\0M", 2);
inline const std::string insert = std::string("\0R", 2);
inline const std::string del = std::string("\0S", 2);
inline const std::string home = std::string("\0G", 2);
inline const std::string end = std::string("\0O", 2);
inline const std::string esc = "\x1b";
inline const std::string enter = "\r";
inline const std::string backspace = "\b";
}  // namespace keys

class ScriptedKeyboard : public KeyboardDevice, public TimeSource {
public:
    // Queues bytes available from atUs on (default: at once).
    void type(const std::string& bytes, std::int64_t atUs = 0);
    // Runs when the program polls and no byte is waiting.
    void onIdle(std::function<void()> hook) { hook_ = std::move(hook); }
    bool empty() const { return queue_.empty(); }
    void setClock(ClockBackend* clock) { clock_ = clock; }

    bool take(std::uint8_t& byte) override;
    std::int64_t nextEventUs(std::int64_t nowUs) override;
    void advanceTo(std::int64_t) override {}

private:
    struct Key {
        std::uint8_t byte;
        std::int64_t atUs;
    };
    std::deque<Key> queue_;
    std::function<void()> hook_;
    ClockBackend* clock_ = nullptr;
};

}  // namespace platform
