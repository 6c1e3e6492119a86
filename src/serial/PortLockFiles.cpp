#include "PortLockFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace {

const QString DeviceFolder = QStringLiteral("/dev/");

// What a lock file says: the process id that starts its first line, and the program's name on
// the second line, which the serial port object writes.
struct LockRecord
{
    qint64 pid = 0;
    QByteArray program;
};

std::optional<LockRecord> readLockFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A record is a few short lines.
    const QList<QByteArray> lines = file.read(256).split('\n');
    // Some programs write their name and user after the id, on the same line.
    const QByteArray first = lines.at(0).simplified().split(' ').at(0);
    bool ok = false;
    LockRecord record{first.toLongLong(&ok), lines.size() > 1 ? lines.at(1).trimmed() : QByteArray()};
    if (!ok || record.pid <= 0)
        return std::nullopt;
    return record;
}

bool processLives(qint64 pid)
{
#ifdef Q_OS_UNIX
    if (pid != qint64(pid_t(pid)))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// Whether the process now running under the record's id is another program than the one that
// wrote it: its id was given again after the writer ended. Only a record that names its program
// can tell, and only where the running program's file can be read.
bool namesAnotherProgram(const LockRecord &record)
{
    if (record.program.isEmpty())
        return false;
    const QString running =
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(record.pid)).symLinkTarget();
    if (running.isEmpty())
        return false;
    return QFileInfo(running).fileName() != QFileInfo(QFile::decodeName(record.program)).fileName();
}

void addNames(QStringList &names, const QString &path)
{
    if (path.isEmpty())
        return;
    const bool inDeviceFolder = path.startsWith(DeviceFolder);
    QString joined = inDeviceFolder ? path.mid(DeviceFolder.size()) : path;
    joined.replace(u'/', u'_');
    for (const QString &name : {joined, inDeviceFolder ? QFileInfo(path).fileName() : QString()}) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
}

} // namespace

namespace PortLockFiles {

QStringList defaultFolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
            QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/etc/locks")};
}

QStringList namesFor(const QString &path)
{
    QStringList names;
    addNames(names, path);
    addNames(names, QFileInfo(path).canonicalFilePath());
    return names;
}

std::optional<qint64> liveOwner(const QString &path, const QStringList &folders)
{
    const QStringList names = namesFor(path);
    QStringList seen; // /var/lock is mostly a link to /run/lock
    for (const QString &folder : folders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real))
            continue;
        seen << real;
        const QDir dir(real);
        for (const QString &name : names) {
            const std::optional<LockRecord> record =
                readLockFile(dir.filePath(QStringLiteral("LCK..") + name));
            if (!record || !processLives(record->pid) || namesAnotherProgram(*record))
                continue;
#ifdef Q_OS_UNIX
            if (record->pid == qint64(::getpid()))
                continue; // this program's own, which the port's own open knows
#endif
            return record->pid;
        }
    }
    return std::nullopt;
}

} // namespace PortLockFiles
