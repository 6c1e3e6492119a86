#include "DeviceKind.h"

#include <QFile>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace {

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
    // tty_nr, the seventh field of /proc/self/stat; the command name before the third, in
    // parentheses, may hold spaces and parentheses itself.
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/self/stat"));
    const qsizetype end = stat.lastIndexOf(')');
    const QList<QByteArray> fields = end < 0 ? QList<QByteArray>() : stat.mid(end + 2).split(' ');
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
quint32 accessGroup(const struct stat &device)
{
    const bool granted = (device.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    return granted ? quint32(device.st_gid) : 0;
}

} // namespace

DeviceKind deviceKind(const QString &path, const QList<quint64> &consoles)
{
    struct stat node {};
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return {DeviceKind::Kind::Unreachable, errno};
    const DeviceKind::Kind kind =
        S_ISCHR(node.st_mode) && consoles.contains(quint64(node.st_rdev)) ? DeviceKind::Kind::SystemConsole
        : !S_ISCHR(node.st_mode) || isRuledOutByDriverTable(node.st_rdev)
                || isSystemOrOwnTerminal(node.st_rdev)
            ? DeviceKind::Kind::NotAPort
            : DeviceKind::Kind::Port;
    return {kind, 0, S_ISCHR(node.st_mode) ? quint64(node.st_rdev) : 0, accessGroup(node)};
}

QString groupName(quint32 group)
{
    const struct group *entry = group == 0 ? nullptr : ::getgrgid(gid_t(group));
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

QString currentUserName()
{
    if (const passwd *user = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(user->pw_name);
    return QStringLiteral("$USER");
}
