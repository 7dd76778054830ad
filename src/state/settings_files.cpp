#include "state/settings_files.h"

#include "platform/bench_folder.h"
#include "platform/runtime_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace settingsFilesTestHooks {
void (*beforeRename)(const std::string& temporaryName, const std::string& fileName) = nullptr;
int (*syncFile)(int fd) = ::fsync;
}

namespace {

constexpr const char* metersDataFile = "DATOS.DAT";
constexpr const char* testDataFile = "ENSAYOS.DAT";
constexpr const char* spansFile = "SPAN.DAT";
constexpr const char* calibrationTableFile = "TABLA.DAT";

using Bytes = std::vector<std::uint8_t>;

// Walks the cells of a record in file order, writing them into bytes: a
// length byte, the characters, zeros up to the capacity.
struct CellWriter {
    Bytes bytes;
    template <std::size_t N>
    void cell(const CountedString<N>& text) {
        const std::string& s = text.str();
        bytes.push_back(static_cast<std::uint8_t>(s.size()));
        for (std::size_t i = 0; i < N; ++i) bytes.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    template <std::size_t N, std::size_t M>
    void cell(const Array1<CountedString<N>, M>& texts) {
        for (const auto& t : texts) cell(t);
    }
};

// The same walk reading the cells back; a length above the capacity reads as
// the capacity (a damaged or foreign file).
struct CellReader {
    const Bytes& bytes;
    std::size_t at = 0;
    template <std::size_t N>
    void cell(CountedString<N>& text) {
        std::size_t length = std::min<std::size_t>(bytes[at], N);
        text.assign(std::string(reinterpret_cast<const char*>(bytes.data() + at + 1), length));
        at += N + 1;
    }
    template <std::size_t N, std::size_t M>
    void cell(Array1<CountedString<N>, M>& texts) {
        for (auto& t : texts) cell(t);
    }
};

// The record layouts: field order is file order, cells without gaps.
template <class Record, class Walker>
void metersDataCells(Record& r, Walker& w) {
    w.cell(r.meterType);
    w.cell(r.meterModel);
    w.cell(r.meterManufacturer);
    w.cell(r.meterSerialNumber);
    w.cell(r.spareMeterText);
    w.cell(r.meterCustomer);
    w.cell(r.meterCyclicVolumeText);
    w.cell(r.maxPressureText);
    w.cell(r.operatorName);
    w.cell(r.testDate);
    w.cell(r.remarks);
}

template <class Record, class Walker>
void testDataCells(Record& r, Walker& w) {
    w.cell(r.cyclicVolumeText);
    w.cell(r.marksText);
    w.cell(r.flowRateText);
    w.cell(r.testVolumeText);
    w.cell(r.maxErrorText);
    w.cell(r.minErrorText);
    w.cell(r.toleranceText);
    w.cell(r.presetText);
    w.cell(r.stabilisationTimeText);
    w.cell(r.atmosphericPressureText);
}

// A settings file that is a symbolic link is followed only where the link
// and the file it leads to are the program's own user's or root's: in a
// folder a group shares, a member's link to another file would otherwise
// have that file read, or rewritten with the record, by whoever runs the
// program. The file it leads to, or a run-time error naming the file.
std::string ownTarget(const std::string& file) {
    std::string target;
    if (std::string why = platform::followOwnLinks(file, target); !why.empty())
        throw platform::RunTimeError{EACCES, "open", file, why};
    return target;
}

// Reads the first record of a file; the file must hold at least one.
Bytes readRecord(const char* name, std::size_t size) {
    int fd = platform::openForReading(ownTarget(name));
    if (fd < 0) platform::failIo("open", name);
    Bytes bytes(size);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            // A file shorter than its record is no disk fault: say what it is.
            ::close(fd);
            throw platform::RunTimeError{EIO, "read", name,
                                         "too short: " + std::to_string(got) + " bytes of " + std::to_string(size)};
        }
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            errno = code;
            platform::failIo("read", name);
        }
        got += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) platform::failIo("close", name);
    return bytes;
}

// DATOS for DATOS.DAT: the start of its temporary files' names.
std::string stemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void writeAll(int fd, const Bytes& bytes, const std::string& file) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            platform::failIo("write", file);
        }
        put += static_cast<std::size_t>(n);
    }
}

// Where no file can be made beside the settings file (a shared bench folder
// the operator may not write in, whose settings files he may), or a new
// file could not keep the old one's owner and group: the record is written
// over the file itself, cut to one record and flushed to the disk. Only a
// plain file of one name is written over (never through a link, nor a hard
// link that could lead anywhere on the disk).
void writeInPlace(const std::string& file, const platform::FolderOf& folder, const Bytes& bytes) {
    int fd = platform::openPlainFileForWriting(folder.fd(), folder.name());
    if (fd < 0 && errno == ENOENT)
        fd = ::openat(folder.fd(), folder.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) platform::failIo("open", file);
    try {
        writeAll(fd, bytes, file);
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) platform::failIo("write", file);
        if (settingsFilesTestHooks::syncFile(fd) != 0) platform::failIo("write", file);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) platform::failIo("close", file);
}

}  // namespace

// Writes the record to a new file of an unpredictable name beside the file
// (made exclusively, never through a link), syncs it, and renames it over
// the file. On any failure the temporary file is removed, the old file is
// untouched and the failure goes on as a run-time I/O error naming the
// settings file.
void writeRecordFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string file = name;
    const std::string target = ownTarget(file);
    const platform::FolderOf folder(target);
    if (!folder.opened()) {
        errno = folder.error();
        platform::failIo("open", file);
    }

    // A settings file made read-only is not replaced, as a rewrite in place
    // would fail on it too.
    struct stat old {};
    const bool exists = ::fstatat(folder.fd(), folder.name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        errno = ELOOP;  // a link put there since it was followed
        platform::failIo("open", file);
    }
    if (exists && ::faccessat(folder.fd(), folder.name().c_str(), W_OK, 0) != 0) platform::failIo("open", file);

    std::string temporary;
    int fd = platform::createTemporary(folder.fd(), stemOf(folder.name()), temporary);
    if (fd < 0) return writeInPlace(file, folder, bytes);
    const std::size_t slash = target.rfind('/');
    const std::string temporaryPath = slash == std::string::npos ? temporary : target.substr(0, slash + 1) + temporary;
    // The new file takes the old one's owner and group (others of a shared
    // installation keep their access), else the old file is written in place.
    // It is the file just made exclusively: nothing else can be handed over.
    if (exists && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        ::close(fd);
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return writeInPlace(file, folder, bytes);
    }
    bool closed = false;
    try {
        writeAll(fd, bytes, file);
        if (exists) ::fchmod(fd, old.st_mode & 07777);
        if (settingsFilesTestHooks::syncFile(fd) != 0) platform::failIo("write", file);
        closed = true;
        if (::close(fd) != 0) platform::failIo("close", file);
        if (settingsFilesTestHooks::beforeRename) settingsFilesTestHooks::beforeRename(temporaryPath, file);
        if (platform::placeFile(folder.fd(), temporary, folder.name(), platform::Placing::replace) != 0)
            platform::failIo("rename", file);
    } catch (...) {
        // The error already carries its code; cleaning up may change errno.
        if (!closed) ::close(fd);
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        throw;
    }
    folder.sync();
}

void loadMetersData(MetersData& metersData) {
    Bytes bytes = readRecord(metersDataFile, settingsFileSizes::metersData);
    CellReader r{bytes};
    metersDataCells(metersData, r);
}

void saveMetersData(const MetersData& metersData) {
    CellWriter w;
    metersDataCells(metersData, w);
    writeRecordFile(metersDataFile, w.bytes);
}

void loadTestData(TestData& testData) {
    Bytes bytes = readRecord(testDataFile, settingsFileSizes::testData);
    CellReader r{bytes};
    testDataCells(testData, r);
}

void saveTestData(const TestData& testData) {
    CellWriter w;
    testDataCells(testData, w);
    writeRecordFile(testDataFile, w.bytes);
}

void loadSpans(Array1<CountedString<6>, 8>& spanText) {
    Bytes bytes = readRecord(spansFile, settingsFileSizes::spans);
    CellReader r{bytes};
    r.cell(spanText);
}

std::vector<std::uint8_t> spansRecord(const Array1<CountedString<6>, 8>& spanText) {
    CellWriter w;
    w.cell(spanText);
    return w.bytes;
}

void saveSpans(const Array1<CountedString<6>, 8>& spanText) { writeRecordFile(spansFile, spansRecord(spanText)); }

void loadCalibrationTable(Array1<CountedString<8>, 11>& positionText, Array1<CountedString<8>, 11>& pulsesText) {
    Bytes bytes = readRecord(calibrationTableFile, settingsFileSizes::calibrationTable);
    CellReader r{bytes};
    r.cell(positionText);
    r.cell(pulsesText);
}

std::vector<std::uint8_t> calibrationTableRecord(const Array1<CountedString<8>, 11>& positionText,
                                                 const Array1<CountedString<8>, 11>& pulsesText) {
    CellWriter w;
    w.cell(positionText);
    w.cell(pulsesText);
    return w.bytes;
}

void saveCalibrationTable(const Array1<CountedString<8>, 11>& positionText,
                          const Array1<CountedString<8>, 11>& pulsesText) {
    writeRecordFile(calibrationTableFile, calibrationTableRecord(positionText, pulsesText));
}
