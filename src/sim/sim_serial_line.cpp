#include "sim/sim_serial_line.h"

#include <algorithm>

namespace sim {

void SimSerialLine::configure(std::uint16_t divisor, std::uint8_t format) {
    divisor_ = divisor;
    format_ = format;
    const double baud = divisor ? 115200.0 / divisor : 115200.0;
    byteUs_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(10e6 / baud + 0.5));
}

void SimSerialLine::sendFromDevice(const std::string& bytes, std::int64_t startUs) {
    std::int64_t t = std::max({startUs, rxFreeUs_, nowUs_});
    for (char c : bytes) {
        t += byteUs_;
        toProgram_.push_back({static_cast<std::uint8_t>(c), t});
    }
    rxFreeUs_ = t;
}

void SimSerialLine::cancelFromDevice() {
    while (!toProgram_.empty() && toProgram_.back().dueUs - byteUs_ >= nowUs_) toProgram_.pop_back();
    rxFreeUs_ = toProgram_.empty() ? nowUs_ : toProgram_.back().dueUs;
}

bool SimSerialLine::receive(std::uint8_t& byte, bool& lineError) {
    if (!rbrFull_) return false;
    byte = rbr_;
    lineError = rbrError_;
    rbrFull_ = false;
    rbrError_ = false;
    return true;
}

void SimSerialLine::transmit(std::uint8_t byte) {
    sentLog_.push_back(static_cast<char>(byte));
    txFreeUs_ = std::max(txFreeUs_, nowUs_) + byteUs_;
    toDevice_.push_back({byte, txFreeUs_});
}

std::int64_t SimSerialLine::nextEventUs(std::int64_t) {
    std::int64_t next = platform::never;
    if (!toDevice_.empty()) next = std::min(next, toDevice_.front().dueUs);
    if (!toProgram_.empty()) next = std::min(next, toProgram_.front().dueUs);
    return next;
}

std::int64_t SimSerialLine::nextWakeUs(std::int64_t nowUs) {
    // Polled, every byte must be read before the next one overruns it.
    if (!handler_) return nextEventUs(nowUs);
    // In interrupt mode the bytes go into the ring as they come: a waiting
    // program need only look once the device has what was sent to it, and at
    // the end of each burst of bytes to it (at most 16, as a 16550's receive
    // FIFO would hand them over).
    std::int64_t next = platform::never;
    if (!toDevice_.empty()) next = toDevice_.back().dueUs;
    if (!toProgram_.empty()) {
        std::size_t last = 0;
        while (last + 1 < toProgram_.size() && last + 1 < 16 &&
               toProgram_[last + 1].dueUs - toProgram_[last].dueUs <= byteUs_)
            ++last;
        next = std::min(next, toProgram_[last].dueUs);
    }
    return next;
}

void SimSerialLine::advanceTo(std::int64_t us) {
    // Deliver in time order across both directions, so that an answer the
    // device queues while this call runs is still delivered when it is due.
    while (true) {
        const bool dev = !toDevice_.empty() && toDevice_.front().dueUs <= us;
        const bool prog = !toProgram_.empty() && toProgram_.front().dueUs <= us;
        if (!dev && !prog) break;
        if (dev && (!prog || toDevice_.front().dueUs <= toProgram_.front().dueUs)) {
            Timed t = toDevice_.front();
            toDevice_.pop_front();
            nowUs_ = std::max(nowUs_, t.dueUs);
            // A line set to another speed or format reaches the device garbled.
            if (peer_) peer_(matchesDevice() ? t.byte : static_cast<std::uint8_t>(0xFF), t.dueUs);
        } else {
            Timed t = toProgram_.front();
            toProgram_.pop_front();
            nowUs_ = std::max(nowUs_, t.dueUs);
            const bool garbled = !matchesDevice();
            if (handler_) {
                handler_(garbled ? static_cast<std::uint8_t>(0xFF) : t.byte);
            } else {
                rbrError_ = rbrFull_ || garbled;  // overrun: the old byte is lost
                rbr_ = t.byte;
                rbrFull_ = true;
            }
        }
    }
    nowUs_ = std::max(nowUs_, us);
}

}  // namespace sim
