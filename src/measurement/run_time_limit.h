#pragma once
#include <cstdint>

// A test run's time limit from its worked-out seconds: rounded to the
// nearest second (halves away from zero) and held to the 16 bits of the
// count, 0..65535 s (a limit beyond 18 hours is no limit a bell of 500 L
// could reach anyway).
std::uint16_t testTimeLimit(double seconds);
