/*
 * Words a run-time error and throws one from errno; a reason set by the thrower takes the place of
 * the system's text for the code.
 */
#include "platform/runtime_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string RunTimeError::why() const { return reason.empty() ? std::string(std::strerror(code)) : reason; }

std::string RunTimeError::message() const {
    return "Runtime error " + std::to_string(code) + ": " + operation + " " + file + ": " + why();
}

void failIo(const std::string& operation, const std::string& file) {
    int code = errno != 0 ? errno : EIO;
    throw RunTimeError{code, operation, file};
}

}  // namespace platform
