// A shell command line run to its end: its exit code and what it printed,
// as "code|output" (code -1 when it did not exit by itself).
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

inline std::string exitCodeAndOutput(const std::string& line) {
    std::FILE* p = ::popen(line.c_str(), "r");
    if (!p) return "no popen";
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "|" + out;
}
