// The fuzz targets that read files work in a folder of their own, made once
// per process, so that a settings file written by one input never meets the
// bench folder or another target.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline void enterFuzzFolder() {
    static bool entered = false;
    if (entered) return;
    // In memory where there is such a file system: the settings saves sync
    // every file they write, which a disk turns into milliseconds each.
    char name[] = "/dev/shm/gasbench-fuzz-XXXXXX";
    char fallback[] = "/tmp/gasbench-fuzz-XXXXXX";
    const char* folder = ::mkdtemp(name);
    if (!folder) folder = ::mkdtemp(fallback);
    if (!folder || ::chdir(folder) != 0) std::abort();
    static std::string made = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    entered = true;
}

inline void writeWholeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}
