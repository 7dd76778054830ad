// A folder made read-only for a test, and writable again when the test says.
// Root writes into a read-only folder all the same: a test run as root does
// its file work as user nobody meanwhile (the file system user of this
// thread), with the bench folder and this folder given to that user.
#pragma once
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct ReadOnlyFolder {
    static constexpr uid_t nobody = 65534;
    std::string path;
    bool asNobody = ::geteuid() == 0;

    ReadOnlyFolder(const std::filesystem::path& benchFolder, const std::string& folder) : path(folder) {
        if (asNobody) {
            if (::chown(benchFolder.c_str(), nobody, nobody) != 0 || ::chown(path.c_str(), nobody, nobody) != 0)
                std::abort();
            ::setfsgid(nobody);
            ::setfsuid(nobody);
        }
        ::chmod(path.c_str(), 0555);
    }
    void makeWritable() { ::chmod(path.c_str(), 0755); }
    ~ReadOnlyFolder() {
        makeWritable();
        if (asNobody) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
};
