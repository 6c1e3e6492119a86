#pragma once

// Reading and appending files as the operating system offers it, in plain C++ so that each
// platform's half builds on its own: posix/ on Linux, windows/ (Win32) where that is the target.
// Paths are in the system's own 8-bit encoding (UTF-8 on Windows); a failure is the system's error
// number (errno, or GetLastError on Windows), which errorText() puts in the system's words.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class FileKind {
    Missing,
    Regular,
    Folder,
    Device,
    Pipe,
    Socket,
    SystemFile, // looks regular, but the kernel makes it as it is read (/proc, /sys)
    Other,
};

struct KindOf {
    FileKind kind = FileKind::Missing;
    int error = 0; // set when the kind could not be learnt for another reason than a missing name
};

// What stands under the name, links followed; never SystemFile (isSystemFile tells).
KindOf kindOf(const std::string &path);

// Whether standard output is a pipe whose reader going away the event loop can be told of (on
// POSIX, a read notifier on the writing end wakes when the last reader has closed); Windows has no
// such notice, and a failed write tells there.
bool standardOutputReaderIsWatchable();

// Whether the name leads to one of the files the kernel makes as they are read.
bool isSystemFile(const std::string &path);

std::string errorText(int error);

// A regular file opened for reading that never waits: a file whose bytes come only as something
// else writes them fails the read instead.
class FileReader
{
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // 0 once open. What was opened is looked at again, since the name may have changed since it
    // was checked: anything but a regular file (a system file included) is closed again and its
    // kind comes back in `opened`, with 0.
    int open(const std::string &path, FileKind &opened);

    struct Read {
        std::ptrdiff_t count = 0; // bytes read; 0 at the end
        int error = 0;            // set when the read failed
        bool wouldWait = false;   // the failure is that the bytes are not there yet
    };
    Read read(char *into, std::size_t size);

    // Whether nothing follows what was read so far (reads one byte ahead).
    bool endsHere();

private:
    std::intptr_t m_handle = -1;
};

struct Appended {
    int error = 0;             // why the block is not in the file; 0 when it is, on the disk
    int undoError = 0;         // why a block not written whole could not be taken back
    bool danglingLink = false; // the name is a link to a file that does not exist
    FileKind refused = FileKind::Regular; // what stood under the name instead of a regular file
};

// Appends the block to the regular file, creating it, and flushes it to the disk before returning.
// Anything but a regular file is refused unopened, and nothing waits. A block not written whole is
// taken back: the file cut to its old size, or removed again if this call made it.
Appended appendDurably(const std::string &path, const char *data, std::size_t size);

} // namespace platform
