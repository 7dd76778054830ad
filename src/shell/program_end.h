// Ending the program from deep inside a screen (the third wrong key at the
// access prompt): thrown up to main, which returns exitCode.
#pragma once

struct ProgramEnd {
    int exitCode = 0;
};
