// A text log that stays open for one test run or one automatic sequence.
#pragma once
#include <cstdio>
#include <string>

struct LogFile {
    std::FILE* file = nullptr;
    std::string name;
    bool isOpen() const { return file != nullptr; }
};
