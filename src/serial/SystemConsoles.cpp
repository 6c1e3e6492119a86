/*
 * Reads the kernel's list of console terminals and returns their device numbers, which identify a
 * terminal whatever its file is called. Outside Linux the path and the list are empty.
 */
#include "SystemConsoles.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace SystemConsoles {

QString defaultPath()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("/proc/consoles");
#else
    return QString();
#endif
}

QList<quint64> devices(const QString &consolesPath)
{
    QList<quint64> numbers;
#ifdef Q_OS_LINUX
    QFile file(consolesPath);
    if (consolesPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return numbers;
    // One terminal a line, its device number last: "ttyS0  -W- (EC p a)    4:64".
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The last field "4:64" splits into 4 and 64, giving makedev(4, 64). The empty piece after
        // the final newline, or a line without a number pair, fails the checks below and is
        // skipped.
        const QList<QByteArray> majorMinor = line.simplified().split(' ').last().split(':');
        bool majorOk = false;
        bool minorOk = false;
        const unsigned major = majorMinor.first().toUInt(&majorOk);
        const unsigned minor = majorMinor.last().toUInt(&minorOk);
        if (majorMinor.size() == 2 && majorOk && minorOk)
            numbers << quint64(::makedev(major, minor));
    }
#else
    Q_UNUSED(consolesPath);
#endif
    return numbers;
}

} // namespace SystemConsoles
