/*
 * Holds the program's single interrupt-line port table, zero-initialised so no line starts with a
 * port.
 */
#include "state/bench_state.h"

Array1<SerialPort*, 7> portByIrqLine{};
