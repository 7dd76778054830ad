// Writing a small file in one go, for the files the operator must be able to
// trust: either the whole content is on the disk, or no file is left behind.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

enum class FileCreation {
    replace,    // an existing file of that name is emptied and written anew
    mustBeNew,  // an existing file of that name is left alone (EEXIST)
};

// Writes the content to a new file beside the name, flushes it to the disk
// and renames it into place (relative to the bench folder; a link at the name
// is replaced, never followed). Returns 0, or the system's error code (errno)
// of the first step that failed; the new file is then removed and an old
// file of that name is as it was. Where no file can be made in the folder,
// an old plain file is written over (replace only).
int writeWholeFile(const std::string& path, const std::string& content, FileCreation creation);

// A file written piece by piece (a PDF from Cairo's stream) onto a new file
// of an unpredictable name beside its name, made without following links,
// and renamed into place by finish() only once complete: a failure on the
// way, or an unfinished file, leaves the old file of that name as it was.
class FileInTheMaking {
public:
    explicit FileInTheMaking(const std::string& path);
    ~FileInTheMaking();  // an unfinished file is removed
    FileInTheMaking(const FileInTheMaking&) = delete;
    FileInTheMaking& operator=(const FileInTheMaking&) = delete;
    int error() const { return error_; }  // errno of the first step that failed, 0 so far
    bool write(const void* data, std::size_t size);
    int finish(FileCreation creation);  // flushed to the disk and renamed: 0 or errno

private:
    int folder_ = -1;
    bool ownFolder_ = false;
    int fd_ = -1;
    int error_ = 0;
    std::string name_, temporary_;
};

// Whether a file (or anything else) of that name is there.
bool fileExists(const std::string& path);

// The system's text for an error code ("Permission denied").
std::string systemReason(int code);

}  // namespace platform
