#include "PortHolderSearch.h"

#include "PortLockFiles.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace {

QByteArray readSmallFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray procPath(qint64 pid, const char *entry)
{
    return QByteArrayLiteral("/proc/") + QByteArray::number(pid) + '/' + entry;
}

// The parent's id, the fourth field of /proc/PROCESS/stat; 0 where it cannot be read. The command
// name before it, in parentheses, may hold spaces and parentheses itself.
qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readSmallFile(procPath(pid, "stat"));
    const qsizetype end = stat.lastIndexOf(')');
    const QList<QByteArray> fields = end < 0 ? QList<QByteArray>() : stat.mid(end + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// The program's name as the system shows it, empty where it cannot be read.
QString programOf(qint64 pid)
{
    return QString::fromLocal8Bit(readSmallFile(procPath(pid, "comm")).trimmed());
}

// The index N of a pseudo-terminal slave /dev/pts/N (majors 136 to 143, 256 minors each), or -1.
int ptySlaveIndex(quint64 device)
{
#ifdef Q_OS_LINUX
    const unsigned major = ::major(dev_t(device));
    return major >= 136 && major <= 143 ? int((major - 136) * 256 + ::minor(dev_t(device))) : -1;
#else
    Q_UNUSED(device);
    return -1;
#endif
}

// Whether the descriptor of the multiplexer whose fdinfo is at fdInfoPath is the master side of
// pseudo-terminal ptyIndex.
bool isMasterOf(const QByteArray &fdInfoPath, int ptyIndex)
{
    for (const QByteArray &line : readSmallFile(fdInfoPath).split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == ptyIndex;
    }
    return false;
}

bool isNumber(const char *name)
{
    return name[0] >= '0' && name[0] <= '9';
}

// The processes among those given that have the device open: those with a descriptor whose
// link in /proc names devicePath, as the kernel names the device it leads to. Each descriptor costs
// one readlink and nothing more; only a process that holds the device or a pseudo-terminal
// multiplexer is looked at further. Only processes whose descriptors this user may read are seen;
// the others are added to unseen. A process that also holds the master side of the
// pseudo-terminal (socat, a virtual scanner) is its far end and not counted.
using Dir = std::unique_ptr<DIR, int (*)(DIR *)>;

// Every process's id but this one's.
QList<qint64> allOtherProcesses()
{
    QList<qint64> pids;
    const Dir proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return pids;
    const pid_t self = ::getpid();
    while (const dirent *process = ::readdir(proc.get())) {
        if (!isNumber(process->d_name))
            continue;
        if (const qint64 pid = std::strtoll(process->d_name, nullptr, 10); pid != self)
            pids << pid;
    }
    return pids;
}

QList<qint64> processesWithOpen(const QList<qint64> &among, const QByteArray &devicePath, quint64 device,
                                QList<qint64> &unseen)
{
    QList<qint64> holders;
    const int ptyIndex = ptySlaveIndex(device);
    char link[PATH_MAX];
    for (const qint64 pid : among) {
        const Dir fds(::opendir(procPath(pid, "fd").constData()), ::closedir);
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
            else if (ptyIndex >= 0 && !holdsFarEnd && (target == "/dev/ptmx" || target == "/dev/pts/ptmx"))
                holdsFarEnd = isMasterOf(procPath(pid, "fdinfo/") + fd->d_name, ptyIndex);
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
#ifdef Q_OS_LINUX
    struct stat node {};
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return lockers;
    for (const QByteArray &line : readSmallFile("/proc/locks").split('\n')) {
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
#else
    Q_UNUSED(path);
#endif
    return lockers;
}

// Drops the holders that only pass the port on to this program: an ancestor of this one that
// holds it while its own parent does too got it from that parent and hands it down (a wrapper
// such as timeout or sudo, a shell running a script). The eldest of that line, the one that
// opened the port (an interactive shell after "exec 8<>port"), is the holder to close.
void dropThosePassingItOn(QList<qint64> &holders)
{
    for (qint64 ancestor = ::getppid(); ancestor > 1;) {
        const qint64 parent = parentOf(ancestor);
        if (holders.contains(ancestor) && holders.contains(parent))
            holders.removeOne(ancestor);
        ancestor = parent;
    }
}

} // namespace

namespace PortHolderSearch {

QList<PortHolder> find(const QString &path, quint64 device)
{
    return find(path, device, PortLockFiles::liveOwner(path));
}

QList<PortHolder> find(const QString &path, quint64 device, std::optional<qint64> lockOwner)
{
    return findAmong(allOtherProcesses(), path, device, lockOwner);
}

QList<PortHolder> findAmong(const QList<qint64> &among, const QString &path, quint64 device,
                            std::optional<qint64> lockOwner)
{
    QList<PortHolder> found;
    if (lockOwner)
        found << PortHolder{*lockOwner, programOf(*lockOwner), true};
    const QByteArray devicePath = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QList<qint64> unseen;
    QList<qint64> holders = processesWithOpen(among, devicePath, device, unseen);
    // A program of another user whose descriptors are hidden is seen by the lock it holds.
    for (const qint64 pid : processesLocking(path)) {
        if (unseen.contains(pid))
            holders << pid;
    }
    dropThosePassingItOn(holders);
    for (const qint64 pid : std::as_const(holders)) {
        if (pid == lockOwner)
            continue;
        // A process whose name can no longer be read has ended meanwhile.
        if (const QString program = programOf(pid); !program.isEmpty())
            found << PortHolder{pid, program};
    }
    return found;
}

} // namespace PortHolderSearch
