/*
 * Plays queued key bytes to the program once the clock reaches their time. Keys leave in the order
 * they were typed, so one that is not yet due holds back those behind it.
 */
#include "sim/scripted_keyboard.h"

namespace platform {

namespace keys {
// A zero byte, then the scan code: F1 gives 59, F10 gives 68.
std::string f(int n) { return std::string(1, '\0') + static_cast<char>(58 + n); }
std::string shiftF(int n) { return std::string(1, '\0') + static_cast<char>(83 + n); }
std::string ctrlF(int n) { return std::string(1, '\0') + static_cast<char>(93 + n); }
std::string altF(int n) { return std::string(1, '\0') + static_cast<char>(103 + n); }
}  // namespace keys

void ScriptedKeyboard::type(const std::string& bytes, std::int64_t atUs) {
    for (char c : bytes) queue_.push_back({static_cast<std::uint8_t>(c), atUs});
}

bool ScriptedKeyboard::take(std::uint8_t& byte) {
    // Without a clock the queued keys count as due at once.
    std::int64_t now = clock_ ? clock_->nowUs() : never;
    if (queue_.empty() || queue_.front().atUs > now) {
        if (hook_) {
            hook_();
            // The hook may have typed something, so the queue is looked at again before giving up.
            if (queue_.empty() || queue_.front().atUs > now) return false;
        } else {
            return false;
        }
    }
    byte = queue_.front().byte;
    queue_.pop_front();
    return true;
}

std::int64_t ScriptedKeyboard::nextEventUs(std::int64_t nowUs) {
    if (queue_.empty()) return never;
    // A key already due is no future event; take() can have it now.
    return queue_.front().atUs > nowUs ? queue_.front().atUs : never;
}

}  // namespace platform
