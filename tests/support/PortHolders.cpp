/*
 * Puts a port out of reach by real means: a child process that locks it, reads it or names it in a
 * lock file, or a device node on a mount that refuses devices. Each constructor does its whole
 * setup and reports failure only through a flag or an empty path, so a test has to ask before
 * relying on it. The three program classes end alike, with kill, wait and a cleared flag, and
 * their destructors repeat end() without harm.
 */
#include "PortHolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

LockingProgram::LockingProgram(const QString &path)
{
    // -o: the lock stays with flock itself, not with the command it runs; that command, cat,
    // ends when our end of its input closes.
    m_process.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("-o"), path,
                                              QStringLiteral("-c"),
                                              QStringLiteral("echo locked; exec cat")});
    // flock runs the command only once it has the lock, so this word proves the lock is held. When
    // the lock is taken, --nonblock ends flock without the word and the flag stays false.
    m_holding = m_process.waitForReadyRead(5000) && m_process.readAllStandardOutput() == "locked\n";
}

LockingProgram::~LockingProgram()
{
    end();
}

void LockingProgram::end()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    m_holding = false;
}

ReadingProgram::ReadingProgram(const QString &path)
{
    // The shell opens the device as cat's input and says so; cat then reads it until ended.
    m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("exec <\"$1\" && echo open && exec cat >/dev/null"),
                                           QStringLiteral("sh"), path});
    // The shell gives up at the redirection when the device cannot be opened, so without this word
    // there is no reader.
    if (!m_process.waitForReadyRead(5000) || m_process.readAllStandardOutput() != "open\n")
        return;
    // Reading once the shell has become cat, which is then the holder a refusal names.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(m_process.processId()));
    const QDeadlineTimer deadline(5000);
    while (!m_reading && !deadline.hasExpired()) {
        // exec keeps the process id, so this one file goes from naming the shell to naming cat; it
        // is opened afresh each round to get the current name.
        m_reading = comm.open(QIODevice::ReadOnly) && comm.readAll() == "cat\n";
        comm.close();
        if (!m_reading)
            QThread::msleep(5);
    }
}

ReadingProgram::~ReadingProgram()
{
    end();
}

void ReadingProgram::end()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    m_reading = false;
}

LockFileProgram::LockFileProgram(const QString &path)
{
    const QString lockDir = QStringLiteral("/var/lock");
    const QFileInfo lockDirInfo(lockDir);
    if (!lockDirInfo.isDir() || !lockDirInfo.isWritable())
        return;
    m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    if (!m_process.waitForStarted(5000))
        return;
    // Named as serial port objects name it: the device path with its slashes made underscores.
    m_lockPath = lockDir + QStringLiteral("/LCK..") + QString(path).replace(u'/', u'_');
    // For /dev/ttyV0 this is /var/lock/LCK.._dev_ttyV0.
    QFile lock(m_lockPath);
    // NewOnly fails when the file exists, so another program's lock is not overwritten; m_holding
    // then stays false and end() leaves that file alone.
    if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const QByteArray owner = QByteArray::number(m_process.processId()) + "\nsleep\n"
                             + QSysInfo::machineHostName().toLatin1() + '\n';
    m_holding = lock.write(owner) == owner.size();
}

LockFileProgram::~LockFileProgram()
{
    end();
}

void LockFileProgram::end()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    if (m_holding)
        QFile::remove(m_lockPath);
    m_holding = false;
}

UnopenableNode::UnopenableNode(const QString &folder, const QString &sameDeviceAs)
    : m_mountPoint(folder)
{
    struct stat device {};
    if (::geteuid() != 0 || ::stat(QFile::encodeName(sameDeviceAs).constData(), &device) != 0
        || !QDir().mkpath(folder))
        return;
    m_mounted = ::mount("varnox-test", QFile::encodeName(folder).constData(), "tmpfs", MS_NODEV,
                        "size=16k")
                == 0;
    if (!m_mounted)
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("node"));
    const QByteArray name = QFile::encodeName(path);
    constexpr gid_t Dialout = 20;
    // The umask may have cut bits from the mode given to mknod, hence the chmod. The path is set
    // only when all three calls succeed.
    if (::mknod(name.constData(), S_IFCHR | 0660, device.st_rdev) == 0
        && ::chown(name.constData(), 0, Dialout) == 0 && ::chmod(name.constData(), 0660) == 0)
        m_path = path;
}

UnopenableNode::~UnopenableNode()
{
    // Asks for the mount, not the path, so a mount whose node could not be made is undone too.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}
