#include "PortClaim.h"

#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <QDir>

#include <cerrno>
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

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the kernel's table of terminal drivers (name, device path, major, minor or minor range,
// type) rules the device out. Only a serial driver or the slave side of a pseudo-terminal is a
// port; the system terminals and pseudo-terminal masters are not, and a character device of no
// terminal driver (/dev/null, /dev/full) is no terminal at all. An unreadable table rules out nothing.
bool isRuledOutByDriverTable(dev_t device)
{
#ifdef Q_OS_LINUX
    const QByteArray table = readSmallFile(QStringLiteral("/proc/tty/drivers"));
    if (table.isEmpty())
        return false;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields.at(2).toUInt() != ::major(device))
            continue;
        const QList<QByteArray> range = fields.at(3).split('-');
        const unsigned first = range.at(0).toUInt();
        const unsigned last = range.size() > 1 ? range.at(1).toUInt() : first;
        if (::minor(device) >= first && ::minor(device) <= last)
            return fields.at(4) != "serial" && fields.at(4) != "pty:slave";
    }
    return true;
#else
    Q_UNUSED(device);
    return false;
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
    // tty_nr, field 7 of /proc/self/stat: the fifth after the command name in parentheses.
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/self/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const unsigned terminal = fields.size() > 4 ? fields.at(4).toUInt() : 0;
    if (terminal != 0
        && ::makedev((terminal >> 8) & 0xfff, (terminal & 0xff) | ((terminal >> 12) & 0xfff00)) == device)
        return true;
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

// The names of the programs that have the device open, except through exceptFd of this one.
QString holdersOf(dev_t device, int exceptFd)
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
            readSmallFile(QStringLiteral("/proc/%1/comm").arg(process)).trimmed());
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(exceptFd);
#endif
    return names.join(u", ");
}

// Why stat() or open() refused the path; the failed stat() leaves device zeroed.
PortOpenFailure refusal(int error, const QString &path, const struct stat &device)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
        return {Reason::NoSuchPort, path};
    case EACCES:
    case EPERM:
        return {Reason::PermissionDenied, path, accessGroup(device)};
    case EBUSY:
        return {Reason::HeldByOther, path, holdersOf(device.st_rdev, -1)};
    default:
        return {Reason::SystemError, path, systemText(error)};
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
    if (::stat(name.constData(), &device) != 0)
        return refusal(errno, path, device);
    if (!S_ISCHR(device.st_mode) || isRuledOutByDriverTable(device.st_rdev)
        || isSystemTerminal(device.st_rdev) || isOwnTerminal(device.st_rdev))
        return PortOpenFailure{Reason::NotSerialPort, path};

    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refusal(errno, path, device);
    const auto refuse = [fd](PortOpenFailure why) {
        ::close(fd);
        return why;
    };
    struct stat opened {};
    termios settings {};
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != device.st_rdev
        || ::tcgetattr(fd, &settings) != 0)
        return refuse({Reason::NotSerialPort, path});
#ifdef TIOCGEXCL
    // Exclusive mode set by a holder. A pseudo-terminal keeps the mode after a holder died
    // without leaving it; then nobody has it open and it is free.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        const QString others = holdersOf(device.st_rdev, fd);
        if (!others.isEmpty())
            return refuse({Reason::HeldByOther, path, others});
    }
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        return refuse(error == EWOULDBLOCK
                          ? PortOpenFailure{Reason::HeldByOther, path, holdersOf(device.st_rdev, fd)}
                          : PortOpenFailure{Reason::SystemError, path, systemText(error)});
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
    struct stat opened {};
    if (::fstat(port.handle(), &opened) != 0 || quint64(opened.st_rdev) != m_device)
        return false;
    ::ioctl(port.handle(), TIOCEXCL);
#else
    Q_UNUSED(port);
#endif
    return true;
}

void PortClaim::leaveExclusiveMode(const QSerialPort &port)
{
#ifdef Q_OS_UNIX
    ::ioctl(port.handle(), TIOCNXCL);
#else
    Q_UNUSED(port);
#endif
}

QString PortClaim::holders(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat device {};
    if (::stat(QFile::encodeName(path).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return {};
    return holdersOf(device.st_rdev, -1);
#else
    Q_UNUSED(path);
    return {};
#endif
}
