#include "PortClaim.h"

#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#endif

#ifdef Q_OS_UNIX
namespace {

using Reason = PortOpenFailure::Reason;

PortOpenFailure failure(Reason reason, const QString &path, const QString &detail = QString())
{
    return {reason, path, detail};
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class DriverKind { SerialPort, OtherTerminal, NotATerminal, Unknown };

// The kernel's table of terminal drivers: name, device path, major, minor or minor range, type.
// Only a serial driver or the slave side of a pseudo-terminal is a port; the system terminals
// (/dev/tty, the console, /dev/ptmx, the virtual consoles) and pseudo-terminal masters are not,
// and a character device of no terminal driver (/dev/null, /dev/full) is no terminal at all.
DriverKind driverKind(dev_t device)
{
#ifdef Q_OS_LINUX
    const QByteArray table = readSmallFile("/proc/tty/drivers");
    if (table.isEmpty())
        return DriverKind::Unknown;
    const unsigned major = ::major(device);
    const unsigned minor = ::minor(device);
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields.at(2).toUInt() != major)
            continue;
        const QList<QByteArray> range = fields.at(3).split('-');
        const unsigned first = range.at(0).toUInt();
        const unsigned last = range.size() > 1 ? range.at(1).toUInt() : first;
        if (minor < first || minor > last)
            continue;
        const QByteArray &type = fields.at(4);
        return type == "serial" || type == "pty:slave" ? DriverKind::SerialPort
                                                       : DriverKind::OtherTerminal;
    }
    return DriverKind::NotATerminal;
#else
    Q_UNUSED(device);
    return DriverKind::Unknown;
#endif
}

bool isSystemTerminal(dev_t device)
{
#ifdef Q_OS_LINUX
    // Major 4, minors below 64: tty0 and the virtual consoles.
    if (::major(device) == 4 && ::minor(device) < 64)
        return true;
#endif
    for (const char *path : {"/dev/tty", "/dev/console", "/dev/ptmx", "/dev/pts/ptmx"}) {
        struct stat system {};
        if (::stat(path, &system) == 0 && S_ISCHR(system.st_mode) && system.st_rdev == device)
            return true;
    }
    return false;
}

// The terminal this program was started from: its controlling terminal and whatever terminal its
// standard input, output or error are.
bool isOwnTerminal(dev_t device)
{
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat standard {};
        if (::isatty(fd) && ::fstat(fd, &standard) == 0 && S_ISCHR(standard.st_mode)
            && standard.st_rdev == device)
            return true;
    }
#ifdef Q_OS_LINUX
    // Field 7 of /proc/self/stat, after the command name in parentheses.
    const QByteArray stat = readSmallFile("/proc/self/stat");
    const qsizetype end = stat.lastIndexOf(')');
    char state = 0;
    int parent = 0, group = 0, session = 0;
    unsigned terminal = 0;
    if (end >= 0
        && std::sscanf(stat.constData() + end + 1, " %c %d %d %d %u", &state, &parent, &group,
                       &session, &terminal)
               == 5
        && terminal != 0) {
        const unsigned major = (terminal >> 8) & 0xfff;
        const unsigned minor = (terminal & 0xff) | ((terminal >> 12) & 0xfff00);
        if (::makedev(major, minor) == device)
            return true;
    }
#endif
    return false;
}

// The group to join for access, when the device grants its group reading and writing and that
// group is not the administrator's.
QString accessGroup(const struct stat &device)
{
    if (device.st_gid == 0 || (device.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QString();
    const group *entry = ::getgrgid(device.st_gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

QStringList holdersOf(dev_t device, int exceptFd)
{
    QStringList names;
#ifdef Q_OS_LINUX
    const pid_t self = ::getpid();
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool numeric = false;
        const pid_t pid = process.toInt(&numeric);
        if (!numeric)
            continue;
        const QByteArray fdDir = "/proc/" + process.toLatin1() + "/fd";
        DIR *listing = ::opendir(fdDir.constData());
        if (!listing)
            continue;
        bool holds = false;
        while (const dirent *entry = ::readdir(listing)) {
            if (entry->d_name[0] == '.' || (pid == self && std::atoi(entry->d_name) == exceptFd))
                continue;
            const QByteArray link = fdDir + '/' + entry->d_name;
            // Sockets, pipes and anonymous descriptors name no path; only files need a look.
            char target[8];
            if (::readlink(link.constData(), target, sizeof target) <= 0 || target[0] != '/')
                continue;
            struct stat file {};
            if (::stat(link.constData(), &file) == 0 && S_ISCHR(file.st_mode)
                && file.st_rdev == device) {
                holds = true;
                break;
            }
        }
        ::closedir(listing);
        if (!holds)
            continue;
        const QString name = QString::fromLocal8Bit(
            readSmallFile(("/proc/" + process.toLatin1() + "/comm").constData()).trimmed());
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(exceptFd);
#endif
    return names;
}

PortOpenFailure openFailure(int error, const QString &path, const struct stat &device)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return failure(Reason::NoSuchPort, path);
    case EACCES:
    case EPERM:
        return failure(Reason::PermissionDenied, path, accessGroup(device));
    case EBUSY:
        return failure(Reason::HeldByOther, path, holdersOf(device.st_rdev, -1).join(u", "));
    default:
        return failure(Reason::SystemError, path, systemText(error));
    }
}

} // namespace
#endif

PortClaim::~PortClaim()
{
    release();
}

std::optional<PortOpenFailure> PortClaim::claim(const QString &path)
{
    release();
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat device {};
    if (::stat(name.constData(), &device) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return failure(Reason::NoSuchPort, path);
        if (error == EACCES)
            return failure(Reason::PermissionDenied, path);
        return failure(Reason::SystemError, path, systemText(error));
    }
    if (!S_ISCHR(device.st_mode))
        return failure(Reason::NotSerialPort, path);
    const DriverKind kind = driverKind(device.st_rdev);
    if (kind == DriverKind::NotATerminal || kind == DriverKind::OtherTerminal
        || isSystemTerminal(device.st_rdev) || isOwnTerminal(device.st_rdev))
        return failure(Reason::NotSerialPort, path);

    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return openFailure(errno, path, device);
    const auto refuse = [fd](PortOpenFailure why) {
        ::close(fd);
        return why;
    };
    struct stat opened {};
    termios settings {};
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != device.st_rdev
        || ::tcgetattr(fd, &settings) != 0)
        return refuse(failure(Reason::NotSerialPort, path));
#ifdef TIOCGEXCL
    // Exclusive mode set by a holder. A pseudo-terminal keeps the mode after a holder died
    // without leaving it; then nobody has it open and it is free.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        const QStringList others = holdersOf(device.st_rdev, fd);
        if (!others.isEmpty())
            return refuse(failure(Reason::HeldByOther, path, others.join(u", ")));
    }
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK)
            return refuse(failure(Reason::SystemError, path, systemText(error)));
        ::close(fd);
        return failure(Reason::HeldByOther, path, holdersOf(device.st_rdev, -1).join(u", "));
    }
    m_fd = fd;
    m_device = quint64(device.st_rdev);
#else
    Q_UNUSED(path);
#endif
    return std::nullopt;
}

void PortClaim::release()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
    m_device = 0;
}

bool PortClaim::adopt(const QSerialPort &port)
{
#ifdef Q_OS_UNIX
    const int portDescriptor = port.handle();
    struct stat opened {};
    if (::fstat(portDescriptor, &opened) != 0 || quint64(opened.st_rdev) != m_device)
        return false;
    ::ioctl(portDescriptor, TIOCEXCL);
#else
    Q_UNUSED(port);
#endif
    return true;
}

void PortClaim::leaveExclusiveMode(const QSerialPort &port)
{
#ifdef Q_OS_UNIX
    const int portDescriptor = port.handle();
    ::ioctl(portDescriptor, TIOCNXCL);
#else
    Q_UNUSED(port);
#endif
}

QStringList PortClaim::holders(const QString &path, int exceptFd)
{
#ifdef Q_OS_UNIX
    struct stat device {};
    if (::stat(QFile::encodeName(path).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return {};
    return holdersOf(device.st_rdev, exceptFd);
#else
    Q_UNUSED(path);
    Q_UNUSED(exceptFd);
    return {};
#endif
}
