// The four settings loaders against any file contents: a file shorter than
// its record is a run-time I/O error, any other is read, and what was read
// saves as a whole record that reads and saves back to the same bytes.
#include "fuzz_folder.h"
#include "platform/runtime_error.h"
#include "state/bench_state.h"
#include "state/settings_files.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string fileBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Record>
void roundTrip(const char* name, std::size_t recordSize, const std::uint8_t* data, std::size_t size,
               void (*load)(Record&), void (*save)(const Record&)) {
    writeWholeFile(name, data, size);
    Record first{};
    try {
        load(first);
    } catch (const platform::RunTimeError&) {
        if (size >= recordSize) std::abort();  // a whole record must read
        return;
    }
    if (size < recordSize) std::abort();  // a short file must be refused
    save(first);
    const std::string saved = fileBytes(name);
    if (saved.size() != recordSize) std::abort();
    Record second{};
    load(second);
    save(second);
    if (fileBytes(name) != saved) std::abort();
}

struct CalibrationTable {
    Array1<CountedString<8>, 11> positions, pulses;
};
void loadTable(CalibrationTable& t) { loadCalibrationTable(t.positions, t.pulses); }
void saveTable(const CalibrationTable& t) { saveCalibrationTable(t.positions, t.pulses); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enterFuzzFolder();
    if (size == 0) return 0;
    const int which = data[0] % 4;
    ++data, --size;
    switch (which) {
    case 0: roundTrip<MetersData>("DATOS.DAT", settingsFileSizes::metersData, data, size, loadMetersData, saveMetersData); break;
    case 1: roundTrip<TestData>("ENSAYOS.DAT", settingsFileSizes::testData, data, size, loadTestData, saveTestData); break;
    case 2: roundTrip<Array1<CountedString<6>, 8>>("SPAN.DAT", settingsFileSizes::spans, data, size, loadSpans, saveSpans); break;
    default: roundTrip<CalibrationTable>("TABLA.DAT", settingsFileSizes::calibrationTable, data, size, loadTable, saveTable); break;
    }
    return 0;
}
