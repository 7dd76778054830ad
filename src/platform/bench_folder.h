// The files of the bench folder, written so that nobody who shares the folder
// can turn a write of the program into a write elsewhere. The folder is
// opened once at start and every file is opened relative to it; a name is
// never followed through a symbolic link that another user planted there:
// new files are made under unpredictable names, exclusively and without
// following links, and renamed into place; a file written where it stands
// is opened without following links and must be a plain file of one name.
#pragma once
#include <cstdio>
#include <string>

namespace platform {

// Opens the current directory as the bench folder for the rest of the run
// (RunTimeError "open" "." when it cannot). Until then files are opened
// relative to the current directory.
void openBenchFolder();
int benchFolder();  // its descriptor, or AT_FDCWD

// The folder of a path, opened relative to the bench folder (the bench
// folder itself for a bare name), and the last part of the path. A folder
// that is a symbolic link is opened only on the terms of followOwnLinks
// (EACCES otherwise).
class FolderOf {
public:
    explicit FolderOf(const std::string& path);
    ~FolderOf();
    FolderOf(const FolderOf&) = delete;
    FolderOf& operator=(const FolderOf&) = delete;
    bool opened() const { return error_ == 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }  // errno of a folder that could not be opened
    const std::string& name() const { return name_; }
    // The folder's changes made durable (a rename); some file systems cannot.
    void sync() const;

private:
    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    std::string name_;
};

// A new file in the folder under a name made of the stem and six random
// letters and digits ("DATOS-x7Qe2b.TMP"), made exclusively and without
// following links, in the installation's mode (by the creation mask). The
// descriptor, or -1 with errno set; `name` is the name it got.
int createTemporary(int folder, const std::string& stem, std::string& name);

// Moves a file made by createTemporary to its name: over an old file of that
// name (replace), or only where there is none (mustBeNew: EEXIST). 0 or -1
// with errno set; a symbolic link of that name is replaced, never followed.
enum class Placing { replace, mustBeNew };
int placeFile(int folder, const std::string& temporary, const std::string& name, Placing placing);

// An existing plain file opened without following a link, for writing over
// it where no new file can be made in its folder: -1 with errno ELOOP for a
// link, EMLINK for a file of more than one name (a hard link could lead
// anywhere on the disk), EISDIR or EINVAL for anything but a plain file.
int openPlainFileForWriting(int folder, const std::string& name);

// A file the program writes from the start of a run to its end (a log, the
// trace, TEMP.TXT): made new beside the name and renamed into place at once,
// so that what was there, a link included, is replaced and never written
// through; where no file can be made in the folder, the old plain file is
// emptied and written (openPlainFileForWriting). A device or a pipe at the
// name is opened as it is. The descriptor (close on exec) or -1 with errno set.
int createFileInPlace(const std::string& path);

// The same as a stream ("wb").
std::FILE* createStreamInPlace(const std::string& path);

// A file named by the operator that the program writes as it goes, which may
// be a pipe or a device (the trace): opened or made at the name without
// following a link there; a plain file must have one name and is emptied
// first unless `append`. The descriptor (close on exec, O_APPEND with
// `append`) or -1 with errno set (ELOOP for a link).
int openOutputFile(const std::string& path, bool append);
std::FILE* openOutputStream(const std::string& path, bool append);

// Opens a file for reading without following a link at its last part.
int openForReading(const std::string& path);
std::FILE* openStreamForReading(const std::string& path);

// A settings file that is a symbolic link is followed only when every link on
// the way and the file it leads to belong to the program's own user or to
// root. `target` gets the file the path leads to (the path itself when it is
// no link); the answer is "" or why the link is refused.
std::string followOwnLinks(const std::string& path, std::string& target);

// Whether the program, running as root, must refuse a folder: "" or why
// (group or others may write in it).
std::string folderUnsafeForRoot(const std::string& folder);

}  // namespace platform
