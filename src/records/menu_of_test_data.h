// The TEST DATA MENU: the settings of the tests, saved in ENSAYOS.DAT.
#pragma once
#include "state/bench_state.h"

void editTestData(BenchState& bench);
