#include "PlatformFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace platform {
namespace {

FileKind kindOfMode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileKind::Regular;
    case S_IFDIR:
        return FileKind::Folder;
    case S_IFCHR:
    case S_IFBLK:
        return FileKind::Device;
    case S_IFIFO:
        return FileKind::Pipe;
    case S_IFSOCK:
        return FileKind::Socket;
    }
    return FileKind::Other;
}

// The kernel's own files (/proc, /sys) look regular but are made as they are opened and read:
// some wait for news, some take away what they give. statfs or fstatfs tells where a file lies.
template <typename Where, typename StatFs>
bool isKernelMade([[maybe_unused]] Where where, [[maybe_unused]] StatFs statFs)
{
#ifdef __linux__
    struct statfs system {};
    return statFs(where, &system) == 0
        && (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC);
#else
    return false;
#endif
}

// Never wait in the open: a named pipe without a writer or reader, or a device, would hold the
// caller.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int AppendFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int CreateFlags = AppendFlags | O_CREAT | O_EXCL;

// A new file is only safe once the folder entry naming it is on the disk too.
void syncFolderOf(const std::string &path)
{
    std::string copy = path;
    const int fd = ::open(::dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes the file this call created, unless the name has meanwhile come to mean another one.
void removeCreated(const std::string &path, int fd)
{
    struct stat ours {};
    struct stat named {};
    if (::fstat(fd, &ours) == 0 && ::stat(path.c_str(), &named) == 0 && ours.st_dev == named.st_dev
        && ours.st_ino == named.st_ino)
        ::unlink(path.c_str());
}

bool isDanglingLink(const std::string &path)
{
    struct stat link {};
    struct stat target {};
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0;
}

} // namespace

KindOf kindOf(const std::string &path)
{
    struct stat there {};
    if (::stat(path.c_str(), &there) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {FileKind::Missing, 0};
        return {FileKind::Missing, errno};
    }
    return {kindOfMode(there.st_mode), 0};
}

bool isSystemFile(const std::string &path)
{
    return isKernelMade(path.c_str(), ::statfs);
}

std::string errorText(int error)
{
    return std::strerror(error);
}

FileReader::~FileReader()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

int FileReader::open(const std::string &path, FileKind &opened)
{
    const int fd = ::open(path.c_str(), ReadFlags);
    if (fd < 0)
        return errno;
    struct stat there {};
    if (::fstat(fd, &there) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    opened = kindOfMode(there.st_mode);
    if (opened == FileKind::Regular && isKernelMade(fd, ::fstatfs))
        opened = FileKind::SystemFile;
    if (opened != FileKind::Regular) {
        ::close(fd);
        return 0;
    }
    m_handle = fd;
    return 0;
}

FileReader::Read FileReader::read(char *into, std::size_t size)
{
    ssize_t n = 0;
    do
        n = ::read(int(m_handle), into, size);
    while (n < 0 && errno == EINTR);
    if (n >= 0)
        return {n, 0, false};
    return {0, errno, errno == EAGAIN || errno == EWOULDBLOCK};
}

bool FileReader::endsHere()
{
    char next = 0;
    const Read ahead = read(&next, 1);
    return ahead.count == 0 && ahead.error == 0;
}

Appended appendDurably(const std::string &path, const char *data, std::size_t size)
{
    Appended result;
    // Decided before anything is opened: opening a device can act on it.
    const KindOf there = kindOf(path);
    if (there.kind != FileKind::Missing && there.kind != FileKind::Regular) {
        result.refused = there.kind;
        return result;
    }

    bool created = false;
    int fd = ::open(path.c_str(), AppendFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), CreateFlags, 0666);
        created = fd >= 0;
    }
    if (fd < 0) {
        result.error = errno;
        result.danglingLink = result.error == EEXIST && isDanglingLink(path);
        return result;
    }

    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        result.error = errno;
    else if (kindOfMode(opened.st_mode) != FileKind::Regular)
        result.refused = kindOfMode(opened.st_mode); // the name changed since it was looked at
    const bool isOurFile = result.error == 0 && result.refused == FileKind::Regular;

    std::size_t written = 0;
    while (isOurFile && result.error == 0 && written < size) {
        // A short write leaves the reason to the next one, which then fails with it.
        const auto n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            result.error = n < 0 ? errno : EIO;
        else
            written += std::size_t(n);
    }
    if (isOurFile && result.error == 0) {
        // A signal caught meanwhile (the program ending) must not undo a whole block.
        int synced = 0;
        do
            synced = ::fsync(fd);
        while (synced != 0 && errno == EINTR);
        if (synced != 0)
            result.error = errno;
    }

    if (isOurFile && result.error != 0) {
        // Half a block would shift every later write; a file this call made goes again.
        if (created)
            removeCreated(path, fd);
        else if (written > 0 && ::ftruncate(fd, opened.st_size) != 0)
            result.undoError = errno;
    }
    ::close(fd);
    if (isOurFile && result.error == 0 && created)
        syncFolderOf(path);
    return result;
}

bool standardOutputReaderIsWatchable()
{
    struct stat output {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode);
}

} // namespace platform
