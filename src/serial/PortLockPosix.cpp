/*
 * Takes a terminal device with a descriptor of its own and an flock on it, kept in m_fd from a
 * successful take() until release() or destruction. adopt() and leaveExclusiveMode() work instead
 * on the port object's descriptor, which they never close.
 */
#include "PortLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

PortLock::~PortLock()
{
    release();
}

std::optional<PortLock::Refusal> PortLock::take(const QString &path, quint64 device)
{
    release();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Refusal{errno};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || quint64(opened.st_rdev) != device || !::isatty(fd)) {
        ::close(fd);
        return Refusal{0, true};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may overwrite errno; a lock held elsewhere gives EWOULDBLOCK
        // here.
        const int error = errno;
        ::close(fd);
        return Refusal{error};
    }
    m_fd = fd;
    return std::nullopt;
}

void PortLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PortLock::adopt(qintptr handle, quint64 device)
{
    struct stat opened {};
    if (::fstat(int(handle), &opened) != 0 || quint64(opened.st_rdev) != device)
        return false;
    ::ioctl(int(handle), TIOCEXCL);
    return true;
}

void PortLock::leaveExclusiveMode(qintptr handle)
{
    ::ioctl(int(handle), TIOCNXCL);
}
