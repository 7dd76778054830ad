// When the interactive (paced) bench wakes a program that waits on a
// simulated serial line: once per burst in interrupt mode, at every byte
// when the program polls the receive register.
#include "sim/sim_serial_line.h"

#include <gtest/gtest.h>

#include <string>

TEST(SerialLineWake, InterruptModeWakesAtTheEndOfABurstPolledModeAtEachByte) {
    sim::SimSerialLine line;
    line.configure(12, 0x03);
    const std::int64_t byte = line.byteUs();
    line.sendFromDevice(">+020.00\r", 1000);  // 9 bytes back to back
    line.sendFromDevice("!0C\r", 100000);      // a later answer
    EXPECT_EQ(line.nextWakeUs(0), 1000 + byte) << "polled: the first byte, before the next overruns it";
    line.setReceiveHandler([](std::uint8_t) {});
    EXPECT_EQ(line.nextWakeUs(0), 1000 + 9 * byte) << "the last byte of the first burst";
    EXPECT_EQ(line.nextEventUs(0), 1000 + byte) << "time still steps through every byte";
    line.advanceTo(1000 + 9 * byte);
    EXPECT_EQ(line.nextWakeUs(1000 + 9 * byte), 100000 + 4 * byte);

    // A long stream is looked at every 16 bytes; what the program sent wakes
    // it once the device has all of it.
    sim::SimSerialLine noisy;
    noisy.configure(12, 0x03);
    noisy.setReceiveHandler([](std::uint8_t) {});
    noisy.sendFromDevice(std::string(40, 'x'), 0);
    EXPECT_EQ(noisy.nextWakeUs(0), 16 * noisy.byteUs());
    sim::SimSerialLine sending;
    sending.configure(12, 0x03);
    sending.setReceiveHandler([](std::uint8_t) {});
    for (char c : std::string("$026\r")) sending.transmit(static_cast<std::uint8_t>(c));
    EXPECT_EQ(sending.nextWakeUs(0), 5 * sending.byteUs());
}
