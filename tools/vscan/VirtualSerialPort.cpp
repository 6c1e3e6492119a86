/*
 * Creates a pseudo-terminal, links its program side under the chosen path and moves bytes over the
 * master side. m_master tells whether the port is open: it is -1 before open(), after a failed
 * open() and after close(), and the methods that use the terminal test it first. Events on
 * m_events say merely that something opened or closed the device; isHeldByProgram() and read()
 * tell what the state is now.
 */
#include "VirtualSerialPort.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// readlink() adds no terminating zero, so the string is built from the returned length. A missing
// path, or one that is not a link, gives an empty string.
QString linkTarget(const QByteArray &path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    return n < 0 ? QString() : QString::fromLocal8Bit(target, int(n));
}

} // namespace

VirtualSerialPort::VirtualSerialPort(QString linkPath)
    : m_linkPath(std::move(linkPath))
{
}

VirtualSerialPort::~VirtualSerialPort()
{
    close();
}

bool VirtualSerialPort::open(QString *error)
{
    // Opening again must not leak the descriptors or the link of the port before it; on a closed
    // port this does nothing.
    close();
    const QByteArray link = QFile::encodeName(m_linkPath);
    const QString folder = QFileInfo(m_linkPath).absolutePath();

    struct stat entry {};
    // lstat() looks at the entry itself while the stat() below follows it, so a link that leads
    // nowhere passes the first test and fails the second.
    if (::lstat(link.constData(), &entry) == 0) {
        if (!S_ISLNK(entry.st_mode)) {
            *error = QStringLiteral("%1 already exists and is not a link; it is left alone. "
                                    "Give another path with --link.")
                         .arg(m_linkPath);
            return false;
        }
        struct stat target {};
        if (::stat(link.constData(), &target) == 0) {
            *error = QStringLiteral("%1 is in use: it leads to %2, which exists. Is another virtual "
                                    "scanner running? Stop it, or give another path with --link.")
                         .arg(m_linkPath, linkTarget(link));
            return false;
        }
        // A link an earlier run left behind when it was killed: it leads nowhere.
        if (::unlink(link.constData()) != 0) {
            // Saved at once, since building the message may change errno.
            const int code = errno;
            *error = QStringLiteral("no right to replace the stale link %1 (%2). Run vscan as root, "
                                    "or give another path with --link.")
                         .arg(m_linkPath, systemError(code));
            return false;
        }
    }

    int slave = -1;
    char name[256] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
        const int code = errno;
        m_master = -1;
        *error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(systemError(code));
        return false;
    }
    // Raw mode turns off echo, line buffering and character translation, so packet bytes pass
    // unchanged. Our slave descriptor is then closed: kept open, it would count as a program
    // holding the port and isHeldByProgram() could not see a hang-up.
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B9600);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    m_devicePath = QString::fromLocal8Bit(name);

    if (::symlink(name, link.constData()) != 0) {
        const int code = errno;
        if (code == EACCES || code == EPERM || code == EROFS)
            *error = QStringLiteral("no right to create the port %1 (%2). Creating it in %3 needs "
                                    "root: run vscan as root (sudo), or give another path with --link.")
                         .arg(m_linkPath, systemError(code), folder);
        else if (code == ENOENT)
            *error = QStringLiteral("cannot create the port %1: the folder %2 does not exist.")
                         .arg(m_linkPath, folder);
        else
            *error = QStringLiteral("cannot create the port %1: %2").arg(m_linkPath, systemError(code));
        ::close(m_master);
        // With -1 here a later close() returns early and does not touch whatever stands at the
        // link path.
        m_master = -1;
        m_devicePath.clear();
        return false;
    }

    // Watched from here on, after our own slave was closed, so that close raises no event. Without
    // inotify the port still opens, with m_events at -1.
    m_events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_events >= 0)
        ::inotify_add_watch(m_events, name, IN_OPEN | IN_CLOSE);
    return true;
}

void VirtualSerialPort::close()
{
    if (m_master < 0)
        return;
    // Only our own link goes; a link someone made meanwhile stays.
    const QByteArray link = QFile::encodeName(m_linkPath);
    // Compared while m_devicePath is still set, and unlinked before the master closes, so the name
    // does not outlive the device it leads to.
    if (linkTarget(link) == m_devicePath)
        ::unlink(link.constData());
    if (m_events >= 0) {
        ::close(m_events);
        m_events = -1;
    }
    ::close(m_master);
    m_master = -1;
    m_devicePath.clear();
}

// Throws the events away, as their arrival is all that counts. Reading goes on until the
// non-blocking descriptor has none left; events left behind would keep it readable.
void VirtualSerialPort::drainPeerEvents()
{
    char buffer[4096];
    while (m_events >= 0 && ::read(m_events, buffer, sizeof buffer) > 0) {
    }
}

bool VirtualSerialPort::isHeldByProgram() const
{
    if (m_master < 0)
        return false;
    // No events are asked for because poll() reports POLLHUP regardless; the zero timeout makes
    // this a mere look at the state.
    pollfd pfd {m_master, 0, 0};
    ::poll(&pfd, 1, 0);
    return !(pfd.revents & POLLHUP);
}

VirtualSerialPort::ReadStatus VirtualSerialPort::read(QByteArray *bytes)
{
    bytes->clear();
    if (m_master < 0)
        return ReadStatus::ProgramGone;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes->append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the hang-up come first: 10 bytes followed by EIO give Data now, and
        // the next call gives ProgramGone.
        if (!bytes->isEmpty())
            return ReadStatus::Data;
        // EIO (or end of file): the program side is closed and nothing waits.
        return n < 0 && errno == EAGAIN ? ReadStatus::Nothing : ReadStatus::ProgramGone;
    }
}

bool VirtualSerialPort::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return false;
            pollfd pfd {m_master, POLLOUT, 0};
            // The 200 ms bound one wait for room, not the whole write. On failure, the bytes
            // counted in done have already gone out.
            if (::poll(&pfd, 1, 200) <= 0)
                return false;
            continue;
        }
        done += n;
    }
    return done == bytes.size();
}
