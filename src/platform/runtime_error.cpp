#include "platform/runtime_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string RunTimeError::message() const {
    return "Runtime error " + std::to_string(code) + ": " + operation + " " + file + ": " + std::strerror(code);
}

void failIo(const std::string& operation, const std::string& file) {
    int code = errno != 0 ? errno : EIO;
    throw RunTimeError{code, operation, file};
}

}  // namespace platform
