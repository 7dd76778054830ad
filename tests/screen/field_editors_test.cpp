// The line editors driven by key sequences: the text kept, the key that left
// the field, the field's cells on the screen, and the refusal tone.
#include "screen/field_editors.h"

#include "support/sim_platform.h"

#include <gtest/gtest.h>

using namespace platform;
namespace k = platform::keys;

namespace {

// Feeds scripted keys to the number and text editors on a simulated keyboard and screen, then
// checks the text, the exit key, the cells with their colours, and the tones. Two tables of cases
// go through runCase, while separate tests cover the colour before the first change, positions
// inside a window, and whether the text counts as typed. A case can give its keys in two parts:
// the first is typed before the editor starts, the second from the idle callback once the editor
// has run out of keys. That wait is a fixed point at which to look at the cursor and the blinking
// cell.
constexpr int fieldColumn = 10, fieldLine = 5;
// Must differ from the light grey set before each call, or the colour checks could not tell cells
// the editor wrote from those it left alone.
constexpr int editorColour = yellow;

// One row of a case table. A member that a row leaves out keeps its default, and the defaults are
// expectations too: no tones means silence, and no pausePosition means that the editor must never
// run out of keys. Rows name the members, and C++ wants those names in the order of declaration,
// so moving a member breaks the rows.
struct EditorCase {
    const char* what = "";
    char editor = 'N';  // 'N' number, 'T' text
    int length = 5;
    std::string initial = "";
    std::string keys = "";      // typed at once
    std::string thenKeys = "";  // typed when the editor waits for more; the pause checks are made then
    std::string result = "";
    int exitKey = 0;
    // length + 3 cells from the field's first column after the call; the
    // cells were '#' before the call, so the blanking widths show.
    std::string cells = "";
    int tones = 0;         // 500 Hz refusal tones
    // Counted from 1, which leaves 0 free to mean that no pause is expected.
    int pausePosition = 0; // cursor cell in the field at the pause (0: no pause expected)
    int pauseBlink = 0;    // field cell blinking at the pause (0: none)
    // May stay empty where a row cares only about the cursor and the blinking; the cells at the
    // pause are then not compared.
    std::string pauseCells = "";
    // This and refuseMinus reach the number editor only.
    bool allowPoint = true;
    bool refuseMinus = false;
};

// Reads three cells past the field as well, since the editors may blank or write beyond its
// length: a field of 5 covers columns 10 to 17.
std::string fieldCells(int length) { return textAt(fieldColumn, fieldLine, length + 3); }

// Prepares the screen, runs the editor once with the row's keys and compares everything it left
// behind. Each row gets its own SimPlatform, so keys, tones and cells of one row cannot reach the
// next.
void runCase(const EditorCase& c) {
    // Names the row in each failure below; otherwise failures of different rows would point at the
    // same lines.
    SCOPED_TRACE(c.what);
    SimPlatform sim(60);
    textBackground(blue);
    textColor(lightGrey);
    clrScr();
    // No row types a '#', so one that is still there marks a cell the editor did not touch, while
    // a blank marks one it cleared. With length 3, ESC and Enter on 12 give "12 ###": three cells
    // blanked, 12 written again, the three after them untouched.
    writeAt(fieldColumn, fieldLine, std::string(static_cast<std::size_t>(c.length + 3), '#'));
    // Moves the cursor off the field, so that its place at the pause is the editor's doing.
    gotoXY(1, 20);

    bool paused = false;
    int pausePosition = 0, pauseBlink = 0;
    std::string pauseCells;
    sim.keyboard.onIdle([&] {
        // The callback may run again while the editor waits. Only the first run takes the snapshot
        // and types the second part, so those keys arrive once. A row without a second part types
        // nothing here, and the editor then waits until the time limit.
        if (paused) return;
        paused = true;
        // Turns a screen column into a cell of the field: after 25 is typed over 300 the cursor is
        // in column 12, and 12 - 10 + 1 gives 3.
        pausePosition = textState().cursorX - fieldColumn + 1;
        EXPECT_EQ(textState().cursorY, fieldLine);
        for (int i = 1; i <= c.length + 3; ++i) {
            if (blinkAt(fieldColumn + i - 1, fieldLine)) {
                // Still 0 when the first blinking cell is found, so this fails from the second one
                // on. Where a row expects blinking, it is in the cell under the cursor.
                EXPECT_EQ(pauseBlink, 0) << "more than one cell blinks";
                pauseBlink = i;
            }
        }
        // Read before the second part is typed, because those keys change the cells.
        pauseCells = fieldCells(c.length);
        sim.type(c.thenKeys);
    });
    sim.type(c.keys);

    // A text no row expects, so an editor that returns without setting the result is caught even
    // where the expected text is empty.
    std::string result = "untouched";
    // 0 is also the default in EditorCase, so a new row must give its exit key; without one, an
    // editor that never sets it would pass.
    std::uint8_t exitKey = 0;
    try {
        // Any letter other than 'N' runs the text editor.
        if (c.editor == 'N')
            editNumberField({.length = c.length, .column = fieldColumn, .line = fieldLine, .colour = editorColour,
                             .allowPoint = c.allowPoint, .refuseMinus = c.refuseMinus},
                            result, exitKey, c.initial);
        else
            editTextField(c.length, fieldColumn, fieldLine, result, exitKey, c.initial, editorColour);
    } catch (const VirtualTimeLimit&) {
        // The time limit turns an endless wait into a failure of this row. The checks below are
        // skipped, since the editor did not finish, and the next row still runs.
        ADD_FAILURE() << "the editor is still waiting for a key";
        return;
    }

    EXPECT_EQ(result, c.result);
    // The rows expect 12 for Enter, 31 for Up and 32 for Down. In the number editor a function key
    // gives 49 plus its number, so F5 is 54; the text editor gives 35 for both F9 and F10.
    EXPECT_EQ(exitKey, c.exitKey);
    EXPECT_EQ(fieldCells(c.length), c.cells);
    for (int i = 0; i < c.length + 3; ++i) {
        int x = fieldColumn + i;
        // The expected text must have length + 3 characters, 8 for a field of 5, because this loop
        // indexes it over that whole range and the comparison above does not stop a row that has
        // fewer.
        char ch = c.cells[static_cast<std::size_t>(i)];
        // The blinking of Insert mode must be gone on return, also in rows where Enter is pressed
        // while it is still on.
        EXPECT_FALSE(blinkAt(x, fieldLine)) << "cell " << i + 1;
        EXPECT_EQ(bgAt(x, fieldLine), blue) << "cell " << i + 1;
        // An untouched cell keeps the colour set before the call and a written one has the
        // editor's. A blank shows no foreground, so only its background is checked.
        if (ch == '#') {
            EXPECT_EQ(fgAt(x, fieldLine), lightGrey) << "cell " << i + 1;
        } else if (ch != ' ') {
            EXPECT_EQ(fgAt(x, fieldLine), editorColour) << "cell " << i + 1;
        }
    }
    EXPECT_EQ(sim.speaker.tones.size(), static_cast<std::size_t>(c.tones));
    // A tone of another pitch or length would pass the count alone, so each is checked: 500 Hz for
    // a tenth of a second.
    for (const Tone& t : sim.speaker.tones) {
        EXPECT_EQ(t.hz, 500);
        EXPECT_EQ(t.durationUs, 100000);
    }
    // pausePosition is the switch as well as the value: a row with thenKeys must set it, or the
    // very pause that types them counts as a failure.
    if (c.pausePosition != 0) {
        EXPECT_TRUE(paused) << "the editor never waited after the first keys";
        EXPECT_EQ(pausePosition, c.pausePosition);
        EXPECT_EQ(pauseBlink, c.pauseBlink);
        if (!c.pauseCells.empty()) {
            EXPECT_EQ(pauseCells, c.pauseCells);
        }
    } else {
        EXPECT_FALSE(paused) << "the editor waited for a key the case does not give";
    }
    // Catches an editor that leaves too early. In the row with Right, minus, Down and Enter the
    // refused minus counts as a change, so Down must not leave; if it did, Enter would remain
    // here.
    EXPECT_TRUE(sim.keyboard.empty()) << "keys left unread";
}

// Strings at namespace scope are built in the order in which they are defined in the file, and the
// tables below are made from these, so they have to stay above them.
const std::string enter = k::enter, esc = k::esc, bs = k::backspace;

// clang-format off
const EditorCase numberCases[] = {
    // Overtyping, clearing, append
    {.what = "300: 2 5 overtypes from the first cell", .editor = 'N', .length = 5, .initial = "300", .keys = "25",
     .thenKeys = enter, .result = "250", .exitKey = 12, .cells = "250#####", .pausePosition = 3},
    {.what = "300: ESC then 2 5", .editor = 'N', .length = 5, .initial = "300", .keys = esc + "25" + enter,
     .result = "25", .exitKey = 12, .cells = "25   ###"},
    {.what = "empty: 1 2 3 then Backspace", .editor = 'N', .length = 5, .initial = "", .keys = "123",
     .thenKeys = bs + enter, .result = "12", .exitKey = 12, .cells = "12   ###", .pausePosition = 4,
     .pauseCells = "123#####"},
    {.what = "full field keeps 5 characters in append mode", .editor = 'N', .length = 5, .initial = "",
     .keys = "123456", .thenKeys = enter, .result = "12345", .exitKey = 12, .cells = "12345###",
     .pausePosition = 5, .pauseCells = "12345###"},
    {.what = "N acts as ESC", .editor = 'N', .length = 5, .initial = "300", .keys = "N4" + enter, .result = "4",
     .exitKey = 12, .cells = "4    ###"},
    {.what = "n acts as ESC", .editor = 'N', .length = 5, .initial = "300", .keys = "n4" + enter, .result = "4",
     .exitKey = 12, .cells = "4    ###"},
    {.what = "Enter on an emptied field gives back the initial text", .editor = 'N', .length = 5,
     .initial = "300", .keys = esc + enter, .result = "300", .exitKey = 12, .cells = "300  ###"},
    {.what = "ESC blanks fieldLength cells", .editor = 'N', .length = 3, .initial = "12", .keys = esc + enter,
     .result = "12", .exitKey = 12, .cells = "12 ###"},
    {.what = "a letter is refused with the tone in append mode", .editor = 'N', .length = 5, .initial = "",
     .keys = "a5" + enter, .result = "5", .exitKey = 12, .cells = "5#######", .tones = 1},
    {.what = "a letter is refused silently in replace mode", .editor = 'N', .length = 5, .initial = "12",
     .keys = "a" + enter, .result = "12", .exitKey = 12, .cells = "12######"},

    // Decimal point
    {.what = "second point refused, tone in append mode", .editor = 'N', .length = 5, .initial = "",
     .keys = "1.2." + enter, .result = "1.2", .exitKey = 12, .cells = "1.2#####", .tones = 1},
    {.what = "point refused in a text that has one, no tone", .editor = 'N', .length = 5, .initial = "1.5",
     .keys = "." + enter, .result = "1.5", .exitKey = 12, .cells = "1.5#####"},
    {.what = "allowPoint 0 refuses the point, tone on an empty field", .editor = 'N', .length = 5,
     .initial = "", .keys = ".5" + enter, .result = "5", .exitKey = 12, .cells = "5#######", .tones = 1,
     .allowPoint = false},
    {.what = "allowPoint 0 refuses the point, silent on a field with text", .editor = 'N', .length = 5,
     .initial = "12", .keys = "." + enter, .result = "12", .exitKey = 12, .cells = "12######",
     .allowPoint = false},
    {.what = "point goes into a full field in append mode", .editor = 'N', .length = 3, .initial = "",
     .keys = "123." + enter, .result = "123.", .exitKey = 12, .cells = "123.##"},
    {.what = "a digit after that cuts the text back and the point disappears from the screen", .editor = 'N',
     .length = 3, .initial = "", .keys = "123.4" + enter, .result = "123", .exitKey = 12, .cells = "123 ##"},
    {.what = "ESC on a full field with the point blanks the point too", .editor = 'N', .length = 3,
     .initial = "", .keys = "123." + esc, .thenKeys = "5" + enter, .result = "5", .exitKey = 12,
     .cells = "5   ##", .pausePosition = 1, .pauseCells = "    ##"},
    {.what = "deleting the point allows a new one", .editor = 'N', .length = 5, .initial = "1.5",
     .keys = k::right + k::del + "." + enter, .result = "1.", .exitKey = 12, .cells = "1.   ###"},
    {.what = "replacing the point allows a new one", .editor = 'N', .length = 5, .initial = "1.5",
     .keys = k::right + "7." + enter, .result = "17.", .exitKey = 12, .cells = "17.#####"},
    {.what = "a point dropped off the end in Insert mode allows a new one", .editor = 'N', .length = 3,
     .initial = "12.", .keys = k::insert + "9." + enter, .result = "9.1", .exitKey = 12, .cells = "9.1  #"},

    // Minus sign
    {.what = "minus at the first cell replaces", .editor = 'N', .length = 5, .initial = "12", .keys = "-" + enter,
     .result = "-2", .exitKey = 12, .cells = "-2######"},
    {.what = "minus in Insert mode goes in front and ends Insert mode", .editor = 'N', .length = 5,
     .initial = "12", .keys = k::insert, .thenKeys = "-" + enter, .result = "-12", .exitKey = 12,
     .cells = "-12#####", .pausePosition = 1, .pauseBlink = 1, .pauseCells = "12######"},
    {.what = "minus in Insert mode on a full field drops the last character", .editor = 'N', .length = 3,
     .initial = "123", .keys = k::insert + "-" + enter, .result = "-12", .exitKey = 12, .cells = "-12###"},
    {.what = "minus at the second cell refused silently, and it counts as a change", .editor = 'N',
     .length = 5, .initial = "12", .keys = k::right + "-" + k::down + enter, .result = "12", .exitKey = 12,
     .cells = "12######"},
    {.what = "minus after a digit in append mode: refused with the tone", .editor = 'N', .length = 5,
     .initial = "", .keys = "5-" + enter, .result = "5", .exitKey = 12, .cells = "5#######", .tones = 1},
    {.what = "minus on an empty field", .editor = 'N', .length = 5, .initial = "", .keys = "-5" + enter,
     .result = "-5", .exitKey = 12, .cells = "-5######"},
    {.what = "refuseMinus 1: no change, Down still leaves", .editor = 'N', .length = 5, .initial = "12",
     .keys = "-" + k::down, .result = "12", .exitKey = 32, .cells = "12######", .refuseMinus = true},
    {.what = "refuseMinus 1 on an empty field: tone", .editor = 'N', .length = 5, .initial = "",
     .keys = "-" + enter, .result = "", .exitKey = 12, .cells = "########", .tones = 1, .refuseMinus = true},
    {.what = "a digit in Insert mode on the minus changes nothing", .editor = 'N', .length = 5, .initial = "-5",
     .keys = k::insert + "3", .thenKeys = k::down, .result = "-5", .exitKey = 32, .cells = "-5######",
     .pausePosition = 1, .pauseBlink = 1, .pauseCells = "-5######"},

    // Insert mode
    {.what = "Insert: digit goes in before the cursor, last one drops, fieldLength+2 blanked", .editor = 'N',
     .length = 5, .initial = "12345", .keys = k::right + k::insert + "9", .thenKeys = enter, .result = "19234",
     .exitKey = 12, .cells = "19234  #", .pausePosition = 3, .pauseBlink = 3, .pauseCells = "19234  #"},
    {.what = "Insert: Right moves the blinking cell", .editor = 'N', .length = 5, .initial = "123",
     .keys = k::insert + k::right, .thenKeys = enter, .result = "123", .exitKey = 12, .cells = "123#####",
     .pausePosition = 2, .pauseBlink = 2},
    {.what = "Insert: Left moves the blinking cell", .editor = 'N', .length = 5, .initial = "123",
     .keys = k::right + k::right + k::insert + k::left, .thenKeys = enter, .result = "123", .exitKey = 12,
     .cells = "123#####", .pausePosition = 2, .pauseBlink = 2},
    {.what = "Insert twice: off again", .editor = 'N', .length = 5, .initial = "123",
     .keys = k::insert + k::insert + "9" + enter, .result = "923", .exitKey = 12, .cells = "923#####"},
    {.what = "Delete ends Insert mode", .editor = 'N', .length = 5, .initial = "123",
     .keys = k::insert + k::del + "9" + enter, .result = "93", .exitKey = 12, .cells = "93   ###"},

    // Editing keys and their tone in append mode
    {.what = "Delete in append mode: tone", .editor = 'N', .length = 5, .initial = "",
     .keys = "12" + k::del + enter, .result = "12", .exitKey = 12, .cells = "12   ###", .tones = 1},
    {.what = "Left and Right end append mode even where they cannot move: no tone", .editor = 'N',
     .length = 5, .initial = "", .keys = k::left + k::right + "5" + enter, .result = "5", .exitKey = 12,
     .cells = "5#######"},
    {.what = "after a Left on an empty field the full field overtypes its last cell", .editor = 'N',
     .length = 3, .initial = "", .keys = k::left + "1234" + enter, .result = "124", .exitKey = 12,
     .cells = "124###"},
    {.what = "Delete after a Left that could not move: silent", .editor = 'N', .length = 5, .initial = "",
     .keys = k::left + k::del + "5" + enter, .result = "5", .exitKey = 12, .cells = "5    ###"},
    {.what = "Left that moves ends append mode: no tone, then overtypes", .editor = 'N', .length = 5,
     .initial = "", .keys = "12" + k::left + "7" + enter, .result = "17", .exitKey = 12, .cells = "17######"},
    {.what = "Insert with no character under the cursor in append mode: tone", .editor = 'N', .length = 5,
     .initial = "", .keys = "12" + k::insert + enter, .result = "12", .exitKey = 12, .cells = "12######",
     .tones = 1},
    {.what = "Insert on then off in append mode: one tone", .editor = 'N', .length = 3, .initial = "",
     .keys = "123" + k::insert + k::insert + enter, .result = "123", .exitKey = 12, .cells = "123###",
     .tones = 1},
    {.what = "Backspace at the first cell removes the character under the cursor", .editor = 'N',
     .length = 5, .initial = "123", .keys = bs, .thenKeys = enter, .result = "23", .exitKey = 12,
     .cells = "23   ###", .pausePosition = 1},
    {.what = "Backspace on one character empties the field", .editor = 'N', .length = 5, .initial = "5",
     .keys = k::right + bs + enter, .result = "5", .exitKey = 12, .cells = "5    ###"},

    // Leaving the field
    {.what = "digit then Down does not leave (tone in append mode)", .editor = 'N', .length = 5,
     .initial = "", .keys = "7" + k::down, .thenKeys = enter, .result = "7", .exitKey = 12, .cells = "7#######",
     .tones = 1, .pausePosition = 2},
    {.what = "no change: Down leaves with the initial text", .editor = 'N', .length = 5, .initial = "300",
     .keys = k::down, .result = "300", .exitKey = 32, .cells = "300#####"},
    {.what = "no change: Up", .editor = 'N', .length = 5, .initial = "300", .keys = k::up, .result = "300",
     .exitKey = 31, .cells = "300#####"},
    {.what = "Left and Insert are not changes", .editor = 'N', .length = 5, .initial = "300",
     .keys = k::right + k::insert + k::left + k::up, .result = "300", .exitKey = 31, .cells = "300#####"},
    {.what = "F1", .editor = 'N', .length = 5, .initial = "300", .keys = k::f(1), .result = "300", .exitKey = 50,
     .cells = "300#####"},
    {.what = "F5", .editor = 'N', .length = 5, .initial = "300", .keys = k::f(5), .result = "300", .exitKey = 54,
     .cells = "300#####"},
    {.what = "F6", .editor = 'N', .length = 5, .initial = "300", .keys = k::f(6), .result = "300", .exitKey = 55,
     .cells = "300#####"},
    {.what = "F8", .editor = 'N', .length = 5, .initial = "300", .keys = k::f(8), .result = "300", .exitKey = 57,
     .cells = "300#####"},
    {.what = "F9", .editor = 'N', .length = 5, .initial = "300", .keys = k::f(9), .result = "300", .exitKey = 58,
     .cells = "300#####"},
    {.what = "F10", .editor = 'N', .length = 5, .initial = "300", .keys = k::f(10), .result = "300",
     .exitKey = 59, .cells = "300#####"},
    {.what = "after a change F1 neither leaves nor moves the cursor", .editor = 'N', .length = 5,
     .initial = "300", .keys = "2" + k::f(1), .thenKeys = enter, .result = "200", .exitKey = 12,
     .cells = "200#####", .pausePosition = 2},
    {.what = "after a change F9 in append mode: nothing, no tone", .editor = 'N', .length = 5, .initial = "",
     .keys = "2" + k::f(9), .thenKeys = enter, .result = "2", .exitKey = 12, .cells = "2#######",
     .pausePosition = 2},
    {.what = "shifted and other extended keys do nothing", .editor = 'N', .length = 5, .initial = "300",
     .keys = k::shiftF(1) + k::home + k::end + k::down, .result = "300", .exitKey = 32, .cells = "300#####"},
};

// Unlike the number editor, this one lets Up and Down leave after a change: abc and Down give abc
// with 32. After a change F1 still leaves but F2, F3 and F5 do not, while F9 and F10 leave with
// the initial text. Clearing goes one cell past the field: with length 3, ESC blanks four cells
// and AB comes back as "AB  ##". No row here expects a tone.
const EditorCase textCases[] = {
    {.what = "typed letters then Down: leaves with them", .editor = 'T', .length = 5, .initial = "",
     .keys = "abc" + k::down, .result = "abc", .exitKey = 32, .cells = "abc#####"},
    {.what = "typed letters then Enter keeps them", .editor = 'T', .length = 5, .initial = "",
     .keys = "abc" + enter, .result = "abc", .exitKey = 12, .cells = "abc#####"},
    {.what = "overtyped letters then Up: leaves with what is shown", .editor = 'T', .length = 5,
     .initial = "ab", .keys = "cd" + k::up, .result = "cd", .exitKey = 31, .cells = "cd######"},
    {.what = "emptied then Up: the initial text comes back, as with Enter", .editor = 'T', .length = 5,
     .initial = "ab", .keys = k::esc + k::up, .result = "ab", .exitKey = 31, .cells = "ab    ##"},
    {.what = "F9 leaves with 35 after Backspace", .editor = 'T', .length = 5, .initial = "AB",
     .keys = bs + k::f(9), .result = "AB", .exitKey = 35, .cells = "AB    ##"},
    {.what = "F10 leaves with 35 after Delete", .editor = 'T', .length = 5, .initial = "AB",
     .keys = k::del + k::f(10), .result = "AB", .exitKey = 35, .cells = "AB    ##"},
    {.what = "F6 F7 F8 do nothing", .editor = 'T', .length = 5, .initial = "AB",
     .keys = k::f(6) + k::f(7) + k::f(8) + k::down, .result = "AB", .exitKey = 32, .cells = "AB######"},
    {.what = "F1", .editor = 'T', .length = 5, .initial = "AB", .keys = k::f(1), .result = "AB", .exitKey = 50,
     .cells = "AB######"},
    {.what = "F5", .editor = 'T', .length = 5, .initial = "AB", .keys = k::f(5), .result = "AB", .exitKey = 54,
     .cells = "AB######"},
    {.what = "after Backspace F1 leaves with the text as it stands", .editor = 'T', .length = 5, .initial = "AB",
     .keys = bs + k::f(1), .result = "B", .exitKey = 50, .cells = "B     ##"},
    {.what = "after Backspace F2 to F5 do not leave", .editor = 'T', .length = 5, .initial = "AB",
     .keys = bs + k::f(2) + k::f(3) + k::f(5), .thenKeys = enter, .result = "B", .exitKey = 12, .cells = "B     ##",
     .pausePosition = 1},
    {.what = "Backspace then Down in append mode: leaves with the text", .editor = 'T', .length = 5,
     .initial = "", .keys = "ab" + bs + k::down, .result = "a", .exitKey = 32, .cells = "a     ##"},
    {.what = "N is a letter here", .editor = 'T', .length = 5, .initial = "", .keys = "No" + enter,
     .result = "No", .exitKey = 12, .cells = "No######"},
    {.what = "a blank is taken like any character", .editor = 'T', .length = 5, .initial = "",
     .keys = "A B" + enter, .result = "A B", .exitKey = 12, .cells = "A B#####"},
    {.what = "ESC blanks fieldLength+1 cells", .editor = 'T', .length = 3, .initial = "AB", .keys = esc + enter,
     .result = "AB", .exitKey = 12, .cells = "AB  ##"},
    {.what = "Insert: letter goes in before the cursor", .editor = 'T', .length = 3, .initial = "abc",
     .keys = k::insert + "X", .thenKeys = enter, .result = "Xab", .exitKey = 12, .cells = "Xab###",
     .pausePosition = 2, .pauseBlink = 2, .pauseCells = "Xab###"},
    {.what = "replace mode adds after the last character", .editor = 'T', .length = 3, .initial = "ab",
     .keys = k::right + k::right + "c" + enter, .result = "abc", .exitKey = 12, .cells = "abc###"},
    {.what = "full field in append mode: no tone, cursor on the last cell", .editor = 'T', .length = 3,
     .initial = "", .keys = "abcd", .thenKeys = enter, .result = "abc", .exitKey = 12, .cells = "abc###",
     .pausePosition = 3, .pauseCells = "abc###"},
    {.what = "arrows in append mode: no tone", .editor = 'T', .length = 5, .initial = "",
     .keys = k::left + k::right + "x" + enter, .result = "x", .exitKey = 12, .cells = "x#######"},
    {.what = "control characters are not text", .editor = 'T', .length = 5, .initial = "",
     .keys = "a\tb\n" + enter, .result = "ab", .exitKey = 12, .cells = "ab######"},
};
// clang-format on

}  // namespace

// An empty field starts in append mode, where a refused character sounds the tone; a field with
// text starts on its first cell, overtypes and refuses silently, so 25 over 300 gives 250. In
// Insert mode a full field loses its last character: 9 before the second cell of 12345 gives
// 19234. The point may stand one cell past a full field: with length 3, 123. is kept, and a 4
// typed after it brings the text back to 123.
TEST(FieldEditors, NumberEditorKeySequences) {
    for (const EditorCase& c : numberCases) runCase(c);
}

// A failed expectation does not end the loop, so one run shows all the rows that fail.
TEST(FieldEditors, TextEditorKeySequences) {
    for (const EditorCase& c : textCases) runCase(c);
}

TEST(FieldEditors, InitialTextInTheCurrentColourUntilTheFirstChange) {
    SimPlatform sim(60);
    textBackground(blue);
    textColor(lightGrey);
    clrScr();
    // Counts how often the editor has waited, and so selects what to check and which key comes
    // next.
    int stage = 0;
    sim.keyboard.onIdle([&] {
        if (stage == 0) {
            EXPECT_EQ(textAt(fieldColumn, fieldLine, 4), "300 ");
            // Nothing has been typed yet, so the initial text must still have the colour that was
            // current before the call.
            EXPECT_EQ(fgAt(fieldColumn, fieldLine), lightGrey);
            EXPECT_EQ(textState().cursorX, fieldColumn);
            sim.type("2");
        } else if (stage == 1) {
            // The first change recolours the whole text, not just the cell typed over: all three
            // cells of 200 are checked, though only the first was typed.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(fgAt(fieldColumn + i, fieldLine), editorColour) << i;
            EXPECT_EQ(textState().cursorX, fieldColumn + 1);
            sim.type(k::enter);
        }
        ++stage;
    });
    std::string result;
    std::uint8_t exitKey = 0;
    editNumberField({.length = 5, .column = fieldColumn, .line = fieldLine, .colour = editorColour, .allowPoint = true},
                    result, exitKey, "300");
    // Proves that both stages ran; the checks inside the callback would otherwise be skipped
    // without notice.
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(result, "200");
}

TEST(FieldEditors, FieldPositionsAreInTheCurrentWindow) {
    SimPlatform sim(60);
    window(21, 11, 60, 15);
    sim.type("7" + k::enter);
    std::string result;
    std::uint8_t exitKey = 0;
    editNumberField({.length = 4, .column = 3, .line = 2, .colour = white, .refuseMinus = true}, result, exitKey, "");
    EXPECT_EQ(textAt(23, 12, 1), "7");
    EXPECT_EQ(fgAt(23, 12), white);
}

// The text alone cannot tell the two outcomes apart: 300 typed again after ESC returns the same
// characters as Enter without a change, yet only the first counts as typed.
TEST(FieldEditors, TheNumberEditorSaysWhetherTheTextWasTyped) {
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows,
    // so the digits of 300 would otherwise become part of it.
    const struct {
        const char* keys;
        const char* result;
        FieldEntry entry;
    } cases[] = {
        {"\r", "300", FieldEntry::kept},                 // Enter without a change
        {"25\r", "250", FieldEntry::typed},              // overtyped
        {"\x1b" "300\r", "300", FieldEntry::typed},      // typed again as it was
        {"\x1b\r", "300", FieldEntry::kept},             // emptied: the initial text comes back
        {"\0\x50", "300", FieldEntry::kept},             // Down
        {"\0\x3b", "300", FieldEntry::kept},             // F1
    };
    for (const auto& c : cases) {
        SimPlatform sim(60);
        // Down and F1 are two bytes that start with a zero, where a string made from a plain
        // pointer would end at once, hence the explicit length. It is fixed at 2, so a row that
        // starts with such a key can hold that key only.
        sim.type(c.keys[0] == '\0' ? std::string(c.keys, 2) : std::string(c.keys));
        std::string result;
        std::uint8_t exitKey = 0;
        const FieldEntry entry = editNumberField(
            {.length = 5, .column = fieldColumn, .line = fieldLine, .colour = editorColour, .allowPoint = true}, result,
            exitKey, "300");
        EXPECT_EQ(result, c.result) << c.keys;
        EXPECT_EQ(entry, c.entry) << c.keys;
    }
}
