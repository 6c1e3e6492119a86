#include "PortClaim.h"

#include "PortLockFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// The fields of /proc/PROCESS/stat from the third, the state, on; empty where it cannot be read.
// The command name before them, in parentheses, may hold spaces and parentheses itself.
QList<QByteArray> processStatus(const QString &process)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(process));
    const qsizetype end = stat.lastIndexOf(')');
    return end < 0 ? QList<QByteArray>() : stat.mid(end + 2).split(' ');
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
    // tty_nr, field 7 of /proc/self/stat.
    const QList<QByteArray> fields = processStatus(QStringLiteral("self"));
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

// Whether the descriptor of the multiplexer whose fdinfo is at fdInfoPath is the master side of
// pseudo-terminal ptyIndex.
bool isMasterOf(const QByteArray &fdInfoPath, int ptyIndex)
{
    for (const QByteArray &line : readSmallFile(QFile::decodeName(fdInfoPath)).split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == ptyIndex;
    }
    return false;
}

// The processes other than this one that have the device open: those with a descriptor whose
// link in /proc names devicePath, as the kernel names the device it leads to. Only processes
// whose descriptors this user may read are seen. A process that also holds the master side of
// the pseudo-terminal (socat, a virtual scanner) is its far end and not counted. Descriptors this
// process inherited are its own, not another holder: the shell that passed one on still counts.
// Processes whose descriptors could not be read are added to unseen.
QList<qint64> processesWithOpen(const QByteArray &devicePath, dev_t device, QList<qint64> &unseen)
{
    QList<qint64> holders;
    using Dir = std::unique_ptr<DIR, int (*)(DIR *)>;
    const Dir proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return holders;
    const int ptyIndex = ptySlaveIndex(device);
    const pid_t self = ::getpid();
    const auto isNumber = [](const char *name) { return name[0] >= '0' && name[0] <= '9'; };
    char link[PATH_MAX];
    while (const dirent *process = ::readdir(proc.get())) {
        if (!isNumber(process->d_name))
            continue;
        const qint64 pid = std::strtoll(process->d_name, nullptr, 10);
        if (pid == self)
            continue;
        const QByteArray fdPath = QByteArrayLiteral("/proc/") + process->d_name + "/fd";
        const Dir fds(::opendir(fdPath.constData()), ::closedir);
        if (!fds) {
            unseen << pid;
            continue;
        }
        bool holdsPort = false;
        bool holdsFarEnd = false;
        while (const dirent *fd = ::readdir(fds.get())) {
            if (!isNumber(fd->d_name))
                continue;
            const ssize_t size = ::readlinkat(::dirfd(fds.get()), fd->d_name, link, sizeof link);
            if (size <= 0)
                continue;
            const QByteArrayView target(link, size);
            if (target == devicePath)
                holdsPort = true;
            else if (ptyIndex >= 0 && (target == "/dev/ptmx" || target == "/dev/pts/ptmx"))
                holdsFarEnd = holdsFarEnd
                              || isMasterOf(QByteArrayLiteral("/proc/") + process->d_name
                                                + "/fdinfo/" + fd->d_name,
                                            ptyIndex);
        }
        if (holdsPort && !holdsFarEnd)
            holders << pid;
    }
    return holders;
}

// The processes that hold a lock on the device's node, from the kernel's table of locks, which
// shows them whoever runs them: "1: FLOCK  ADVISORY  WRITE 4242 00:1b:7 0 EOF", the node's file
// system as hexadecimal major and minor, then its inode; a lock waited for has "->" before FLOCK.
QList<qint64> processesLocking(const QString &path)
{
    QList<qint64> lockers;
    struct stat node {};
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return lockers;
    for (const QByteArray &line : readSmallFile(QStringLiteral("/proc/locks")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        const QList<QByteArray> file = fields.at(5).split(':');
        const qint64 pid = fields.at(4).toLongLong();
        if (file.size() == 3 && file.at(0).toUInt(nullptr, 16) == ::major(node.st_dev)
            && file.at(1).toUInt(nullptr, 16) == ::minor(node.st_dev)
            && file.at(2).toULongLong() == quint64(node.st_ino) && pid > 0 && !lockers.contains(pid))
            lockers << pid;
    }
    return lockers;
}

// Drops the holders that only pass the port on to this program: an ancestor of this one that
// holds it while its own parent does too got it from that parent and hands it down (a wrapper
// such as timeout or sudo, a shell running a script). The eldest of that line, the one that
// opened the port (an interactive shell after "exec 8<>port"), is the holder to close.
void dropThosePassingItOn(QList<qint64> &holders)
{
    for (qint64 ancestor = ::getppid(); ancestor > 1;) {
        const QList<QByteArray> fields = processStatus(QString::number(ancestor));
        const qint64 parent = fields.size() > 1 ? fields.at(1).toLongLong() : 0;
        if (holders.contains(ancestor) && holders.contains(parent))
            holders.removeOne(ancestor);
        ancestor = parent;
    }
}
#endif

// The program's name as the system shows it, empty where it cannot be read.
QString processName(qint64 pid)
{
    return QString::fromLocal8Bit(
        readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

// Who holds the port at path, as the user may know them: the process its lock file names, with
// its id to tell it among others of its name, then the names of the programs that have the
// device open, joined by ", ". Empty where none can be seen.
QString holdersOf(const QString &path, dev_t device)
{
    QStringList names;
    const std::optional<qint64> lockOwner = PortLockFiles::liveOwner(path);
    if (lockOwner) {
        const QString name = processName(*lockOwner);
        names << (name.isEmpty() ? tr("process %1").arg(*lockOwner)
                                 : tr("%1 (PID %2)").arg(name).arg(*lockOwner));
    }
#ifdef Q_OS_LINUX
    const QByteArray devicePath = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QList<qint64> unseen;
    QList<qint64> holders = processesWithOpen(devicePath, device, unseen);
    // A program of another user whose descriptors are hidden is seen by the lock it holds.
    for (const qint64 pid : processesLocking(path)) {
        if (unseen.contains(pid))
            holders << pid;
    }
    dropThosePassingItOn(holders);
    for (const qint64 pid : std::as_const(holders)) {
        const QString name = processName(pid);
        if (pid != lockOwner && !name.isEmpty() && !names.contains(name))
            names << name;
    }
#else
    Q_UNUSED(device);
#endif
    return names.join(u", ");
}

// Why stat() or open() refused the path; a failed stat() leaves device zeroed.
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
    case EWOULDBLOCK:
        return {Reason::HeldByOther, path, holdersOf(path, device.st_rdev)};
    default:
        return {Reason::SystemError, path, QString::fromLocal8Bit(std::strerror(error))};
    }
}

// Why what the path leads to is no port to open, before anything opens it; device is its stat.
std::optional<PortOpenFailure> deviceRefusal(const QString &path, const QList<quint64> &consoles,
                                             struct stat &device)
{
    if (::stat(QFile::encodeName(path).constData(), &device) != 0)
        return refusal(errno, path, device);
    if (S_ISCHR(device.st_mode) && consoles.contains(quint64(device.st_rdev)))
        return PortOpenFailure{Reason::SystemConsole, path};
    if (!S_ISCHR(device.st_mode) || isRuledOutByDriverTable(device.st_rdev)
        || isSystemOrOwnTerminal(device.st_rdev))
        return PortOpenFailure{Reason::NotSerialPort, path};
    return std::nullopt;
}

} // namespace
#endif

std::optional<PortOpenFailure> PortClaim::whyNotAPort(const QString &path, const QList<quint64> &consoles)
{
#ifdef Q_OS_UNIX
    struct stat device {};
    return deviceRefusal(path, consoles, device);
#else
    Q_UNUSED(path);
    Q_UNUSED(consoles);
    return std::nullopt;
#endif
}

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
    if (std::optional<PortOpenFailure> notAPort = deviceRefusal(path, consoles, device))
        return notAPort;
    // A program that keeps a lock file for the port holds it, even while it has the device
    // closed, and opening the device could already change its lines for that program.
    if (PortLockFiles::liveOwner(path))
        return PortOpenFailure{Reason::HeldByOther, path, holdersOf(path, device.st_rdev)};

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
        return refuse(refusal(errno, path, device));
    // A program that reads the port without locking it would take a share of the scanned codes.
    // This also refuses a port a holder put in exclusive mode, which root opens regardless, while
    // a pseudo-terminal left in that mode by a holder that died is taken.
    const QString others = holdersOf(path, device.st_rdev);
    if (!others.isEmpty())
        return refuse({Reason::HeldByOther, path, others});
    m_fd = fd;
    m_device = quint64(device.st_rdev);
    m_path = path;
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
    m_path.clear();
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
    return holdersOf(m_path, dev_t(m_device));
#else
    return {};
#endif
}
