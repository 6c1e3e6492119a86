#include "PortClaim.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PortOpenFailure", text);
}

QString userName()
{
#ifdef Q_OS_UNIX
    if (const passwd *user = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(user->pw_name);
#endif
    return QStringLiteral("$USER");
}

} // namespace

QString describePortOpenFailure(const PortOpenFailure &failure)
{
    const QString &device = failure.device;
    switch (failure.reason) {
    case PortOpenFailure::Reason::NoSuchPort:
        return tr("The port %1 does not exist. The scanner may have been unplugged, or it may "
                  "have come back under another name: the port list shows the ports there are "
                  "now. Choose the port again.")
            .arg(device);
    case PortOpenFailure::Reason::PermissionDenied:
        if (failure.detail.isEmpty())
            return tr("You are not allowed to use the port %1. Ask the administrator of this "
                      "computer for access to it.")
                .arg(device);
        return tr("You are not allowed to use the port %1. It belongs to the group %2. Add "
                  "yourself to that group with the command\n\n    sudo usermod -aG %2 %3\n\nthen "
                  "log out and log in again: the new group counts only after a new login.")
            .arg(device, failure.detail, userName());
    case PortOpenFailure::Reason::HeldByOther:
        // Only the programs of this user (all of them for root) can be seen.
        if (failure.detail.isEmpty())
            return tr("The port %1 is in use, though no program of yours has it open: a program "
                      "of another user may hold it, or a program that ended without releasing it "
                      "may have left it reserved. Close that program, or unplug the scanner and "
                      "plug it in again (for a virtual port: restart the program that makes it), "
                      "and connect again.")
                .arg(device);
        return tr("The port %1 is in use by another program: %2. Close that program, or "
                  "disconnect it from the port, and connect again.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::NotSerialPort:
        return tr("%1 is not a serial port. Choose a port from the list.").arg(device);
    case PortOpenFailure::Reason::AlreadyOpen:
        return tr("The port is already open.");
    case PortOpenFailure::Reason::NoPortName:
        return tr("No port is chosen. Choose a port from the list, or type its name.");
    case PortOpenFailure::Reason::OutsideDeviceFolder:
        return tr("%1 is not in the device folder %2. Choose a port from the list, or type the "
                  "path of a port in %2.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::SystemConsole:
        return tr("%1 is the system console: the system writes its messages there, so it cannot "
                  "serve the scanner. Choose another port.")
            .arg(device);
    case PortOpenFailure::Reason::SystemError:
        break;
    }
    return failure.detail;
}

#ifdef Q_OS_UNIX
namespace {

using Reason = PortOpenFailure::Reason;

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the kernel's table of terminal drivers (name, path, major, minors, type) rules the
// device out: only a serial driver or a pseudo-terminal slave is a port, and a device of no
// terminal driver (/dev/null, /dev/full) is none. An unreadable table rules out nothing.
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

// The system's terminals, and the one this program was started from: its controlling terminal and
// whatever terminal its standard input, output or error are.
bool isSystemOrOwnTerminal(dev_t device)
{
    for (const char *path : {"/dev/tty", "/dev/console", "/dev/ptmx", "/dev/pts/ptmx"}) {
        struct stat system {};
        if (::stat(path, &system) == 0 && S_ISCHR(system.st_mode) && system.st_rdev == device)
            return true;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat standard {};
        if (::isatty(fd) && ::fstat(fd, &standard) == 0 && S_ISCHR(standard.st_mode)
            && standard.st_rdev == device)
            return true;
    }
#ifdef Q_OS_LINUX
    // Major 4, minors below 64: tty0 and the virtual consoles.
    if (::major(device) == 4 && ::minor(device) < 64)
        return true;
    // tty_nr, field 7 of /proc/self/stat: the fifth after the command name in parentheses.
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/self/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const unsigned terminal = fields.size() > 4 ? fields.at(4).toUInt() : 0;
    const unsigned major = (terminal >> 8) & 0xfff;
    const unsigned minor = (terminal & 0xff) | ((terminal >> 12) & 0xfff00);
    if (terminal != 0 && ::makedev(major, minor) == device)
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

#ifdef Q_OS_LINUX
// The index N of a pseudo-terminal slave /dev/pts/N (majors 136 to 143, 256 minors each), or -1.
int ptySlaveIndex(dev_t device)
{
    const unsigned major = ::major(device);
    return major >= 136 && major <= 143 ? int((major - 136) * 256 + ::minor(device)) : -1;
}

// Whether the descriptor is the master side of pseudo-terminal ptyIndex: an open of the
// multiplexer whose fdinfo names that index.
bool isPtyMaster(const struct stat &file, const QString &fdInfoPath, int ptyIndex)
{
    if (ptyIndex < 0 || !S_ISCHR(file.st_mode) || file.st_rdev != ::makedev(5, 2))
        return false;
    for (const QByteArray &line : readSmallFile(fdInfoPath).split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == ptyIndex;
    }
    return false;
}
#endif

// The names of the programs that have the device open, except through exceptFd of this one.
// Only processes whose descriptors this user may read are seen. A program that holds the master
// side of the pseudo-terminal too (socat, a virtual scanner) is its far end and not counted.
QString holdersOf(dev_t device, int exceptFd)
{
    QStringList names;
#ifdef Q_OS_LINUX
    const QString self = QString::number(::getpid());
    const int ptyIndex = ptySlaveIndex(device);
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &process : processes) {
        const QDir fdDir(QStringLiteral("/proc/%1/fd").arg(process));
        const QStringList fds =
            fdDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        bool holdsPort = false;
        bool holdsFarEnd = false;
        for (const QString &fd : fds) {
            struct stat file {};
            if ((process == self && fd.toInt() == exceptFd)
                || ::stat(QFile::encodeName(fdDir.filePath(fd)).constData(), &file) != 0)
                continue;
            if (S_ISCHR(file.st_mode) && file.st_rdev == device)
                holdsPort = true;
            else if (isPtyMaster(file, QStringLiteral("/proc/%1/fdinfo/%2").arg(process, fd), ptyIndex))
                holdsFarEnd = true;
        }
        if (!holdsPort || holdsFarEnd)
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

// Why stat(), open() or flock() refused the path; a failed stat() leaves device zeroed. The
// holders named are those other than ownFd.
PortOpenFailure refusal(int error, const QString &path, const struct stat &device, int ownFd = -1)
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
    case EWOULDBLOCK:
        return {Reason::HeldByOther, path, holdersOf(device.st_rdev, ownFd)};
    default:
        return {Reason::SystemError, path, QString::fromLocal8Bit(std::strerror(error))};
    }
}

} // namespace
#endif

PortClaim::~PortClaim()
{
    release();
}

std::optional<PortOpenFailure> PortClaim::claim(const QString &path, const QList<quint64> &consoles)
{
    release();
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat device {};
    if (::stat(name.constData(), &device) != 0)
        return refusal(errno, path, device);
    if (S_ISCHR(device.st_mode) && consoles.contains(quint64(device.st_rdev)))
        return PortOpenFailure{Reason::SystemConsole, path};
    if (!S_ISCHR(device.st_mode) || isRuledOutByDriverTable(device.st_rdev)
        || isSystemOrOwnTerminal(device.st_rdev))
        return PortOpenFailure{Reason::NotSerialPort, path};

    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refusal(errno, path, device);
    const auto refuse = [fd](PortOpenFailure why) {
        ::close(fd);
        return why;
    };
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != device.st_rdev || !::isatty(fd))
        return refuse({Reason::NotSerialPort, path});
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuse(refusal(errno, path, device, fd));
    // A program that reads the port without locking it would take a share of the scanned codes.
    // This also refuses a port a holder put in exclusive mode, which root opens regardless, while
    // a pseudo-terminal left in that mode by a holder that died is taken.
    const QString others = holdersOf(device.st_rdev, fd);
    if (!others.isEmpty())
        return refuse({Reason::HeldByOther, path, others});
    m_fd = fd;
    m_device = quint64(device.st_rdev);
#else
    Q_UNUSED(path);
    Q_UNUSED(consoles);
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

QString PortClaim::holders() const
{
#ifdef Q_OS_UNIX
    return holdersOf(dev_t(m_device), m_fd);
#else
    return {};
#endif
}
