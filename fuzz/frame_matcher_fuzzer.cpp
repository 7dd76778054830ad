// The frame matcher against any collected text and frame: never reads past
// the text, and an answer it finds has the frame's character count.
#include "hardware/serial_driver.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // First bytes: the lengths of the start and end texts and the count
    // (-1..62), then the start text, the end text and the collected text.
    std::size_t startLength = data[0] % 4, endLength = data[1] % 4;
    int count = static_cast<int>(data[2] % 64) - 1;
    data += 3, size -= 3;
    if (size < startLength + endLength) return 0;
    std::string start(reinterpret_cast<const char*>(data), startLength);
    std::string end(reinterpret_cast<const char*>(data + startLength), endLength);
    std::string collected(reinterpret_cast<const char*>(data + startLength + endLength),
                          size - startLength - endLength);
    const std::string before = collected;
    // The driver feeds the collected text one character at a time; so does
    // the target, to reach every state in between.
    std::string growing;
    for (char c : before) {
        growing.push_back(c);
        std::string trial = growing;
        if (matchFrame(trial, start, end, count)) {
            if (count >= 0 && trial.size() != static_cast<std::size_t>(count)) std::abort();
            if (trial.size() > growing.size()) std::abort();
            break;
        }
        growing = trial;  // the matcher may drop leading noise
    }
    return 0;
}
