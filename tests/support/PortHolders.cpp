#include "PortHolders.h"

#include <QDir>
#include <QFile>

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
    if (::mknod(name.constData(), S_IFCHR | 0660, device.st_rdev) == 0
        && ::chown(name.constData(), 0, Dialout) == 0 && ::chmod(name.constData(), 0660) == 0)
        m_path = path;
}

UnopenableNode::~UnopenableNode()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}
