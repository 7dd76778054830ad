/*
 * Holds the loading and saving of the four settings records against files built byte by byte from
 * their offsets, so that reader and writer are not just measured against each other. A fixture
 * gives a record and the cells of its file; buildFile turns the cells into bytes, a load must give
 * the record and a save the bytes. Further tests bring in missing, short, long and damaged files,
 * and saves that fail at writing, flushing or renaming, after which the old file must be whole and
 * no temporary left. The test hooks are shared by the whole process, so the SettingsFiles fixture
 * puts them back.
 */
#include "state/settings_files.h"

#include "platform/runtime_error.h"
#include "support/bench_folder.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// A cell of a hand-built file: where it starts and what it holds.
struct Cell {
    // Position of the cell's length byte; the characters follow from offset + 1.
    std::size_t offset;
    std::string text;
};

// The file as the format gives it; `filler` goes into every byte that is not
// a length byte or a character, to show that those bytes are ignored.
FileBytes buildFile(std::size_t size, const std::vector<Cell>& cells, std::uint8_t filler = 0) {
    FileBytes bytes(size, filler);
    for (const Cell& c : cells) putCell(bytes, c.offset, c.text);
    return bytes;
}

// digits(15) gives 123456789012345. Neighbouring characters differ, so a text shifted by one
// shows, which a row of equal characters would hide.
std::string digits(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + (i + 1) % 10);
    return s;
}

// DATOS.DAT by hand, and the record it holds. Some texts fill their cell.
struct MetersFixture {
    // The same texts go into cells and record side by side, so a test can compare bytes and record
    // in either direction without calling the load or save it checks.
    std::vector<Cell> cells;
    MetersData record;
    MetersFixture() {
        for (int m = 1; m <= 3; ++m) {
            // The 16-byte cells hold a length byte and 15 characters and stand three in a row, one
            // per meter: the serial numbers begin at 144, 160 and 176. Meter 3's serial number
            // fills its cell, and meter 2's spare text is empty.
            std::size_t o = 16 * static_cast<std::size_t>(m - 1);
            std::string n = std::to_string(m);
            record.meterType[m] = "G4 DIAPHRAGM " + n;
            record.meterModel[m] = "BK-G4 M" + n;
            record.meterManufacturer[m] = "MAKER" + n;
            record.meterSerialNumber[m] = m == 3 ? digits(15) : "SN-100" + n;
            record.spareMeterText[m] = m == 2 ? "" : "KEEP ME " + n;
            record.meterCustomer[m] = "CUSTOMER " + n;
            record.meterCyclicVolumeText[m] = m == 1 ? "2.0000" : "2";
            record.maxPressureText[m] = "0." + n;
            cells.push_back({0 + o, record.meterType[m]});
            cells.push_back({48 + o, record.meterModel[m]});
            cells.push_back({96 + o, record.meterManufacturer[m]});
            cells.push_back({144 + o, record.meterSerialNumber[m]});
            cells.push_back({192 + o, record.spareMeterText[m]});
            cells.push_back({240 + o, record.meterCustomer[m]});
            // The two number texts have 7-byte cells (6 characters): 288, 295, 302, then 309, 316,
            // 323. The next free byte is 330, where the operator's name starts.
            cells.push_back({288 + 7 * static_cast<std::size_t>(m - 1), record.meterCyclicVolumeText[m]});
            cells.push_back({309 + 7 * static_cast<std::size_t>(m - 1), record.maxPressureText[m]});
        }
        record.operatorName = "J. GARCIA";
        record.testDate = "22/12/26";
        record.remarks = digits(50);
        // The last three cells differ in size: 16 bytes from 330, 9 from 346 and 51 from 355,
        // which ends the record at 406.
        cells.push_back({330, record.operatorName});
        cells.push_back({346, record.testDate});
        cells.push_back({355, record.remarks});
    }
};

struct TestDataFixture {
    std::vector<Cell> cells;
    TestData record;
    TestDataFixture() {
        // Listed in file order, so entry i stands at byte 7 x i and 21 entries make 147 bytes. The
        // stabilisation times are entries 17 to 19, behind the presets at 11 to 16 and away from
        // the other texts of each test; 1013 is the last, at byte 140.
        const char* texts[21] = {"2",   "1",   "6000", "1200", "40",    "100",  "50",   "10",  "1.5",  "-1.5",  "3",
                                 "111", "222", "333",  "444",  "55555", "666666", "60", "30", "15", "1013"};
        record.cyclicVolumeText = texts[0];
        record.marksText = texts[1];
        for (int t = 1; t <= 3; ++t) {
            record.flowRateText[t] = texts[1 + t];
            record.testVolumeText[t] = texts[4 + t];
            record.stabilisationTimeText[t] = texts[16 + t];
        }
        record.maxErrorText = texts[8];
        record.minErrorText = texts[9];
        record.toleranceText = texts[10];
        for (int i = 1; i <= 6; ++i) record.presetText[i] = texts[10 + i];
        record.atmosphericPressureText = texts[20];
        for (std::size_t i = 0; i < 21; ++i) cells.push_back({7 * i, texts[i]});
    }
};

struct SpansFixture {
    std::vector<Cell> cells;
    Array1<CountedString<6>, 8> spanText;
    SpansFixture() {
        // Span 3 fills its 6 characters and span 4 is empty, the two ends a cell can have; 8 cells
        // of 7 bytes make 56.
        const char* texts[8] = {"1", "0.998", "1.0021", "", "1.5", "0.75", "1", "2"};
        for (std::size_t i = 1; i <= 8; ++i) {
            spanText[i] = texts[i - 1];
            cells.push_back({7 * (i - 1), texts[i - 1]});
        }
    }
};

struct TableFixture {
    std::vector<Cell> cells;
    Array1<CountedString<8>, 11> positionText, pulsesText;
    TableFixture() {
        for (std::size_t k = 1; k <= 11; ++k) {
            positionText[k] = std::to_string(50 * (k - 1));
            pulsesText[k] = std::to_string(8388608 + 2000 * (k - 1));
            cells.push_back({9 * (k - 1), positionText[k]});
            // The eleven positions come first, 9 bytes apiece, so the pulses begin at 99; pulse 11
            // is at 99 + 90 = 189 and ends the record at 198.
            cells.push_back({99 + 9 * (k - 1), pulsesText[k]});
        }
    }
};

// An operation that ends without an error is made to fail the test, as the comparisons in the
// handler would not run. Another kind of exception is not caught here and goes on to the test
// framework.
void expectIoError(const std::function<void()>& operation, int code, const std::string& what,
                   const std::string& file) {
    try {
        operation();
        ADD_FAILURE() << "no run-time error";
    } catch (const platform::RunTimeError& e) {
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.operation, what);
        EXPECT_EQ(e.file, file);
    }
}

struct SettingsFiles : ::testing::Test {
    BenchFolder folder;
    // TearDown also runs after a failed check, so a test that sets a hook cannot leave it in place
    // for the tests that follow.
    void TearDown() override {
        settingsFilesTestHooks::beforeRename = nullptr;
        settingsFilesTestHooks::syncFile = ::fsync;
    }
};

// What a save ended with, as a child process reports it: "saved", or the
// run-time error's code, operation and file.
std::string saveOutcome(const std::function<void()>& save) {
    try {
        save();
        return "saved";
    } catch (const platform::RunTimeError& e) {
        return std::to_string(e.code) + " " + e.operation + " " + e.file;
    }
}

}  // namespace

TEST_F(SettingsFiles, MetersDataLoadsFromTheOffsetsAndSavesTheSameBytes) {
    MetersFixture fx;
    writeBytes("DATOS.DAT", buildFile(406, fx.cells, 0xAA));  // bytes past each text are rubbish
    MetersData loaded;
    loadMetersData(loaded);
    EXPECT_EQ(loaded, fx.record);
    EXPECT_EQ(loaded.spareMeterText[1].str(), "KEEP ME 1");
    EXPECT_EQ(loaded.spareMeterText[3].str(), "KEEP ME 3");

    saveMetersData(loaded);
    EXPECT_EQ(readBytes("DATOS.DAT"), buildFile(406, fx.cells));  // zeros past each text
}

TEST_F(SettingsFiles, TestDataRoundTrip) {
    TestDataFixture fx;
    writeBytes("ENSAYOS.DAT", buildFile(147, fx.cells, 0x55));
    TestData loaded;
    loadTestData(loaded);
    EXPECT_EQ(loaded, fx.record);
    saveTestData(loaded);
    EXPECT_EQ(readBytes("ENSAYOS.DAT"), buildFile(147, fx.cells));
}

TEST_F(SettingsFiles, SpansRoundTrip) {
    SpansFixture fx;
    writeBytes("SPAN.DAT", buildFile(56, fx.cells, 0xFF));
    Array1<CountedString<6>, 8> loaded;
    loadSpans(loaded);
    EXPECT_EQ(loaded, fx.spanText);
    saveSpans(loaded);
    EXPECT_EQ(readBytes("SPAN.DAT"), buildFile(56, fx.cells));
}

TEST_F(SettingsFiles, CalibrationTableRoundTrip) {
    TableFixture fx;
    writeBytes("TABLA.DAT", buildFile(198, fx.cells, 0x33));
    Array1<CountedString<8>, 11> positions, pulses;
    loadCalibrationTable(positions, pulses);
    EXPECT_EQ(positions, fx.positionText);
    EXPECT_EQ(pulses, fx.pulsesText);
    EXPECT_EQ(pulses[11].str(), "8408608");
    saveCalibrationTable(positions, pulses);
    EXPECT_EQ(readBytes("TABLA.DAT"), buildFile(198, fx.cells));
}

TEST_F(SettingsFiles, SavingIntoAFolderWithoutTheFileWritesTheWholeRecord) {
    MetersFixture fx;
    saveMetersData(fx.record);
    EXPECT_EQ(readBytes("DATOS.DAT"), buildFile(406, fx.cells));
    EXPECT_EQ(temporariesLeftIn("."), "");
}

TEST_F(SettingsFiles, SpareMeterTextSurvivesALoadAndASave) {
    MetersFixture fx;
    writeBytes("DATOS.DAT", buildFile(406, fx.cells));
    MetersData d;
    loadMetersData(d);
    d.meterType[1] = "CHANGED";  // what the meters data screen would do
    saveMetersData(d);
    FileBytes after = readBytes("DATOS.DAT");
    FileBytes before = buildFile(406, fx.cells);
    // Bytes 192 to 239 are the three spare cells of 16 bytes. A save writes the whole record, so
    // these texts survive because the load has kept them in it.
    EXPECT_TRUE(std::equal(before.begin() + 192, before.begin() + 240, after.begin() + 192));
    MetersData again;
    loadMetersData(again);
    EXPECT_EQ(again.spareMeterText, fx.record.spareMeterText);
}

// Every load, the file it needs, and its record size.
struct LoadCase {
    const char* file;
    std::size_t size;
    std::function<void()> load;
};

std::vector<LoadCase> loadCases() {
    // The lambdas capture nothing and write to these statics, which outlive the call, so the list
    // can be returned. What a load puts there stays for the next case; the tests using the list
    // look at the error alone.
    static MetersData md;
    static TestData td;
    static Array1<CountedString<6>, 8> spans;
    static Array1<CountedString<8>, 11> positions, pulses;
    return {{"DATOS.DAT", 406, [] { loadMetersData(md); }},
            {"ENSAYOS.DAT", 147, [] { loadTestData(td); }},
            {"SPAN.DAT", 56, [] { loadSpans(spans); }},
            {"TABLA.DAT", 198, [] { loadCalibrationTable(positions, pulses); }}};
}

TEST_F(SettingsFiles, MissingFileIsErrorTwo) {
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.file);
        expectIoError(c.load, 2, "open", c.file);
    }
}

TEST_F(SettingsFiles, ShortOrEmptyFileIsAnIoError) {
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.file);
        // One byte too few is already refused. The system reports no error for a read that meets
        // the end of a file, so the code EIO has to come from the load itself.
        writeBytes(c.file, FileBytes(c.size - 1, 0));
        expectIoError(c.load, EIO, "read", c.file);
        writeBytes(c.file, {});
        expectIoError(c.load, EIO, "read", c.file);
    }
}

// The line printed names the file, its size and the size it must have,
// instead of the system's "Input/output error", which reads as a disk fault.
TEST_F(SettingsFiles, AShortFileIsNamedWithItsSizeAndTheSizeExpected) {
    for (const LoadCase& c : loadCases()) {
        // An empty file and one cut in half: for DATOS.DAT the messages end in 0 bytes of 406 and
        // 203 bytes of 406. The 5 in them is EIO.
        for (std::size_t size : {std::size_t{0}, c.size / 2}) {
            SCOPED_TRACE(c.file);
            writeBytes(c.file, FileBytes(size, 0));
            try {
                c.load();
                ADD_FAILURE() << "no run-time error";
            } catch (const platform::RunTimeError& e) {
                EXPECT_EQ(e.message(), "Runtime error 5: read " + std::string(c.file) + ": too short: " +
                                           std::to_string(size) + " bytes of " + std::to_string(c.size));
            }
        }
    }
}

TEST_F(SettingsFiles, UnreadableFileIsAnIoErrorWithItsCode) {
    fs::create_directory("SPAN.DAT");  // opens, but cannot be read
    Array1<CountedString<6>, 8> spans;
    expectIoError([&] { loadSpans(spans); }, EISDIR, "read", "SPAN.DAT");
}

TEST_F(SettingsFiles, LongerFileGivesItsFirstRecordAndTheNextSaveCutsIt) {
    TableFixture fx;
    FileBytes bytes = buildFile(198, fx.cells);
    FileBytes longer = bytes;
    longer.insert(longer.end(), {5, 'J', 'U', 'N', 'K', '!', 9, 9});
    writeBytes("TABLA.DAT", longer);
    Array1<CountedString<8>, 11> positions, pulses;
    loadCalibrationTable(positions, pulses);
    EXPECT_EQ(positions, fx.positionText);
    EXPECT_EQ(pulses, fx.pulsesText);
    saveCalibrationTable(positions, pulses);
    EXPECT_EQ(readBytes("TABLA.DAT"), bytes);
}

TEST_F(SettingsFiles, LengthByteAboveTheCapacityReadsAsTheCapacity) {
    // The letter x is 120, more than the largest capacity of 50, so a cell that keeps it as its
    // length byte reads at full capacity.
    FileBytes bytes(406, 'x');
    bytes[0] = 200;    // meterType[1], capacity 15
    // Remarks start at 355 and their 50 characters end with byte 405, the last of the file; taking
    // 255 at its word would read far past the record.
    bytes[355] = 255;  // remarks, the last cell, capacity 50
    writeBytes("DATOS.DAT", bytes);
    MetersData d;
    loadMetersData(d);
    EXPECT_EQ(d.meterType[1].str(), std::string(15, 'x'));
    EXPECT_EQ(d.remarks.str(), std::string(50, 'x'));
    EXPECT_EQ(d.meterType[2].str(), std::string(15, 'x'));  // 'x' = 120 > 15 as a length byte too

    FileBytes spans(56, 0);
    // The cell's characters are bytes 50 to 55. Taking 7 of them would read byte 56, one past the
    // record.
    spans[49] = 7;  // the last cell, capacity 6
    for (int i = 50; i < 56; ++i) spans[static_cast<std::size_t>(i)] = '9';
    writeBytes("SPAN.DAT", spans);
    Array1<CountedString<6>, 8> s;
    loadSpans(s);
    EXPECT_EQ(s[8].str(), "999999");
}

TEST_F(SettingsFiles, SaveInterruptedBeforeTheRenameLeavesTheOldFileIntact) {
    TableFixture fx;
    FileBytes old = buildFile(198, fx.cells);
    writeBytes("TABLA.DAT", old);
    Array1<CountedString<8>, 11> positions = fx.positionText, pulses = fx.pulsesText;
    positions[2] = "49.87";

    static FileBytes temporaryAtTheCut, fileAtTheCut;
    settingsFilesTestHooks::beforeRename = [](const std::string& temporary, const std::string& file) {
        temporaryAtTheCut = readBytes(temporary);
        fileAtTheCut = readBytes(file);
        // Thrown after the temporary is complete and before it takes the file's place; the error
        // must come out of the save unchanged, and the temporary must be gone by then.
        throw platform::RunTimeError{EIO, "write", file};  // the power fails here
    };
    expectIoError([&] { saveCalibrationTable(positions, pulses); }, EIO, "write", "TABLA.DAT");

    EXPECT_EQ(temporaryAtTheCut.size(), 198u);  // the new record was complete beside the old one
    // Byte 9 is the length of the second position: 5 for 49.87, where the old text 50 would give
    // 2.
    EXPECT_EQ(temporaryAtTheCut[9], 5);
    EXPECT_EQ(fileAtTheCut, old);
    EXPECT_EQ(readBytes("TABLA.DAT"), old);
    EXPECT_EQ(temporariesLeftIn("."), "");

    settingsFilesTestHooks::beforeRename = nullptr;
    saveCalibrationTable(positions, pulses);
    Array1<CountedString<8>, 11> p2, q2;
    loadCalibrationTable(p2, q2);
    EXPECT_EQ(p2[2].str(), "49.87");
}

TEST_F(SettingsFiles, FailingWriteIsAnIoErrorAndTheOldFileStays) {
    SpansFixture fx;
    FileBytes old = buildFile(56, fx.cells);
    writeBytes("SPAN.DAT", old);
    Array1<CountedString<6>, 8> changed = fx.spanText;
    changed[1] = "2";
    giveToUnprivilegedUser(folder.path);
    giveToUnprivilegedUser("SPAN.DAT");
    // The disk takes 20 bytes of the new record, then no more.
    std::string outcome = runAsUnprivilegedUser(folder.path, [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit counts for the child process alone. A write past it would end the process by
        // SIGXFSZ; with that signal ignored, the first 20 of the 56 bytes are taken and the next
        // write fails with EFBIG.
        rlimit limit{20, 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return saveOutcome([&] { saveSpans(changed); });
    });
    EXPECT_EQ(outcome, std::to_string(EFBIG) + " write SPAN.DAT");
    EXPECT_EQ(readBytes("SPAN.DAT"), old);
    EXPECT_EQ(temporariesLeftIn("."), "");
}

TEST_F(SettingsFiles, FailingFlushToTheDiskIsAnIoErrorAndTheOldFileStays) {
    TableFixture fx;
    FileBytes old = buildFile(198, fx.cells);
    writeBytes("TABLA.DAT", old);
    Array1<CountedString<8>, 11> positions = fx.positionText, pulses = fx.pulsesText;
    positions[2] = "49.87";
    // Stands in for fsync as it reports a disk fault, with -1 and errno set. The error comes out
    // under the operation write, and the old file must not be replaced by data that may not be on
    // the disk.
    settingsFilesTestHooks::syncFile = [](int) {
        errno = EIO;
        return -1;
    };
    expectIoError([&] { saveCalibrationTable(positions, pulses); }, EIO, "write", "TABLA.DAT");
    EXPECT_EQ(readBytes("TABLA.DAT"), old);
    EXPECT_EQ(temporariesLeftIn("."), "");
}

// The temporary file's name is new at every save: a folder at the fixed name
// of earlier saves does not keep the record from being saved beside the file.
TEST_F(SettingsFiles, AFolderAtTheOldTemporaryNameDoesNotDisturbTheSave) {
    SpansFixture fx;
    writeBytes("SPAN.DAT", FileBytes(56, 0));
    fs::create_directory("SPAN.TMP");
    saveSpans(fx.spanText);
    EXPECT_EQ(readBytes("SPAN.DAT"), buildFile(56, fx.cells));
    EXPECT_TRUE(fs::is_directory("SPAN.TMP"));
    EXPECT_TRUE(fs::is_empty("SPAN.TMP"));
}

TEST_F(SettingsFiles, FailingRenameRemovesTheTemporaryFile) {
    fs::create_directory("ENSAYOS.DAT");
    fs::create_directory("ENSAYOS.DAT/inside");  // a full folder cannot be replaced
    TestDataFixture fx;
    // Renaming a file over a folder fails with EISDIR. The new record is already beside it by
    // then, so the save has to clean up its temporary before passing the error on.
    expectIoError([&] { saveTestData(fx.record); }, EISDIR, "rename", "ENSAYOS.DAT");
    EXPECT_EQ(temporariesLeftIn("."), "");
}

// A file at the fixed temporary name of earlier versions (a save cut short,
// or a file someone put there) is neither used nor removed.
TEST_F(SettingsFiles, LeftoverTemporaryFileDoesNotDisturbTheNextSave) {
    writeBytes("DATOS.TMP", FileBytes(1000, 0xEE));
    MetersFixture fx;
    saveMetersData(fx.record);
    EXPECT_EQ(readBytes("DATOS.DAT"), buildFile(406, fx.cells));
    EXPECT_EQ(readBytes("DATOS.TMP"), FileBytes(1000, 0xEE));
    EXPECT_EQ(temporariesLeftIn("."), "DATOS.TMP ");
}

TEST_F(SettingsFiles, SaveKeepsTheFilesPermissions) {
    SpansFixture fx;
    writeBytes("SPAN.DAT", buildFile(56, fx.cells));
    ::chmod("SPAN.DAT", 0640);
    // A save puts a new file in the old one's place, and a new file has a mode of its own, so the
    // old mode has to be carried over. 0640 differs from the usual 0644, which makes a lost mode
    // show.
    saveSpans(fx.spanText);
    struct stat st {};
    ASSERT_EQ(::stat("SPAN.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A settings file that is a symbolic link: the save writes the file it leads
// to, beside it; the link stays the same link.
TEST_F(SettingsFiles, SaveThroughASymbolicLinkWritesItsTarget) {
    // In the third case DATOS.DAT leads by an absolute path to shared/LINK.DAT, and that link's
    // text, real/DATOS.DAT, counts from its own folder shared, not from the bench folder.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds ("@" the bench folder)
        std::string target;
    } cases[] = {
        {"a link into another folder", {{"DATOS.DAT", "shared/DATOS.DAT"}}, "shared/DATOS.DAT"},
        {"a link to a file of another name", {{"DATOS.DAT", "shared/line2.dat"}}, "shared/line2.dat"},
        {"a link to a link",
         {{"DATOS.DAT", "@/shared/LINK.DAT"}, {"shared/LINK.DAT", "real/DATOS.DAT"}},
         "shared/real/DATOS.DAT"},
    };
    MetersFixture fx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BenchFolder caseFolder;
        fs::create_directories("shared/real");
        writeBytes(c.target, FileBytes(406, 0));
        // The absolute path is known once the case's folder exists, so the table writes it as @:
        // @/shared/LINK.DAT becomes the folder's path followed by /shared/LINK.DAT.
        auto linkText = [&](const std::string& to) { return to[0] == '@' ? caseFolder.path.string() + to.substr(1) : to; };
        for (const auto& [link, to] : c.links) fs::create_symlink(linkText(to), link);
        saveMetersData(fx.record);
        EXPECT_EQ(readBytes(c.target), buildFile(406, fx.cells));
        for (const auto& [link, to] : c.links) {
            // A rename over the link's own name would have put a plain file in its place.
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link).string(), linkText(to));
        }
        // A temporary could be left beside the link or beside its target, so the three folders are
        // looked through.
        for (const char* folderName : {".", "shared", "shared/real"})
            for (const auto& entry : fs::directory_iterator(folderName))
                EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
    }
}

// Saves as an operator without privileges makes them (the tests run as root,
// for whom every permission check passes): a read-only settings file, and a
// shared installation whose bench folder he may not write in while he may
// write its settings files.
TEST_F(SettingsFiles, SavesAsAnOperatorWithoutPrivileges) {
    enum class Owner { operatorUser, root };
    struct Case {
        const char* what;
        Owner folderOwner;
        fs::perms fileMode;
        Owner fileOwner;
        bool fileIsALinkToAFolderOfHis;
        std::string outcome;
    } cases[] = {
        {"a read-only file in his own folder is refused and left as it was", Owner::operatorUser,
         fs::perms(0444), Owner::operatorUser, false, std::to_string(EACCES) + " open DATOS.DAT"},
        {"a folder he may not write in: the file is written in place", Owner::root, fs::perms(0644),
         Owner::operatorUser, false, "saved"},
        {"a folder he may not write in and a read-only file: the error names the settings file", Owner::root,
         fs::perms(0444), Owner::operatorUser, false, std::to_string(EACCES) + " open DATOS.DAT"},
        {"another's file he may write: written in place, owner kept", Owner::operatorUser, fs::perms(0666),
         Owner::root, false, "saved"},
        {"a folder he may not write in, the file a link into one he may", Owner::root, fs::perms(0644),
         Owner::operatorUser, true, "saved"},
    };
    MetersFixture fx;
    const FileBytes old(406, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the owner of a file cannot be given away, so the cases that need a folder
        // or file of root's are skipped; the first case alone still runs.
        if (::geteuid() != 0 && (c.folderOwner == Owner::root || c.fileOwner == Owner::root)) continue;
        BenchFolder caseFolder;
        // The user must be able to pass through this folder to reach bench, which a folder open to
        // its owner alone would prevent.
        fs::permissions(caseFolder.path, fs::perms(0755));
        fs::create_directory("bench");
        fs::create_directory("shared");
        giveToUnprivilegedUser("shared");
        if (c.folderOwner == Owner::operatorUser) giveToUnprivilegedUser("bench");
        const std::string file = c.fileIsALinkToAFolderOfHis ? "shared/DATOS.DAT" : "bench/DATOS.DAT";
        if (c.fileIsALinkToAFolderOfHis) fs::create_symlink("../shared/DATOS.DAT", "bench/DATOS.DAT");
        writeBytes(file, old);
        if (c.fileOwner == Owner::operatorUser) giveToUnprivilegedUser(file);
        fs::permissions(file, c.fileMode);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        std::string outcome = runAsUnprivilegedUser(caseFolder.path / "bench", [&] {
            return saveOutcome([&] { saveMetersData(fx.record); });
        });

        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(readBytes(file), c.outcome == "saved" ? buildFile(406, fx.cells) : old);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        // A file that replaced the old one would belong to the user who saved. For another's file
        // in his own folder, this is what shows that the save wrote into the file.
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(fs::is_symlink("bench/DATOS.DAT"), c.fileIsALinkToAFolderOfHis);
        EXPECT_EQ(temporariesLeftIn("bench"), "");
        EXPECT_EQ(temporariesLeftIn("shared"), "");
    }
}
