// The four settings files in the bench folder: DATOS.DAT, ENSAYOS.DAT,
// SPAN.DAT and TABLA.DAT, one record of counted texts each.
//
// A missing, short or unreadable file ends the program with a run-time I/O
// error (platform::RunTimeError): the OS error code, 2 for a missing file,
// EIO (5) for a file shorter than one record. A longer file gives its first
// record. A length byte above the cell's capacity reads as the capacity.
//
// A save writes the record to <name>.TMP in the same folder, flushes it to
// the disk and renames it over the old file, so a power or disk failure in
// between leaves the old settings as they were. A settings file that is a
// symbolic link is saved in its target's folder: the link stays a link. Where
// no temporary file can be made there (a shared bench folder that the
// operator may not write in, though he may write the settings files), or the
// new file could not keep the old one's owner and group, the record is
// written over the file itself and flushed. A read-only settings file is
// refused. Every error names the settings file.
#pragma once
#include "state/bench_state.h"

#include <cstdint>
#include <string>
#include <vector>

void loadMetersData(MetersData& metersData);
void saveMetersData(const MetersData& metersData);
void loadTestData(TestData& testData);
void saveTestData(const TestData& testData);
void loadSpans(Array1<CountedString<6>, 8>& spanText);
void saveSpans(const Array1<CountedString<6>, 8>& spanText);
void loadCalibrationTable(Array1<CountedString<8>, 11>& positionText, Array1<CountedString<8>, 11>& pulsesText);
void saveCalibrationTable(const Array1<CountedString<8>, 11>& positionText,
                          const Array1<CountedString<8>, 11>& pulsesText);

// The bytes a save of SPAN.DAT or TABLA.DAT writes for these settings.
std::vector<std::uint8_t> spansRecord(const Array1<CountedString<6>, 8>& spanText);
std::vector<std::uint8_t> calibrationTableRecord(const Array1<CountedString<8>, 11>& positionText,
                                                 const Array1<CountedString<8>, 11>& pulsesText);

// The save of every settings file as described above, for the other small
// files of the bench folder that must come through a power cut whole (the
// results journal). A failure is a run-time I/O error naming the file.
void writeRecordFile(const char* name, const std::vector<std::uint8_t>& bytes);

// Record sizes, which are the file sizes.
namespace settingsFileSizes {
constexpr std::size_t metersData = 406, testData = 147, spans = 56, calibrationTable = 198;
}

namespace settingsFilesTestHooks {
// Called after the temporary file is written, synced and closed, just before
// the rename; a test makes it throw to play a failure at the worst moment.
extern void (*beforeRename)(const std::string& temporaryName, const std::string& fileName);
// Flushes a written file to the disk (fsync); a test makes it fail.
extern int (*syncFile)(int fd);
}  // namespace settingsFilesTestHooks
