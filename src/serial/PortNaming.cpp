#include "PortNaming.h"

#include <QDir>
#include <QFileInfo>

namespace PortNaming {

QString portNumberFromName(const QString &portName)
{
    return portName.mid(3);
}

std::optional<QString> resolveDevice(const QString &deviceDir, const QString &portNumber)
{
    if (portNumber.isEmpty() || portNumber.contains(QLatin1Char('/'))
        || portNumber.contains(QLatin1Char('\\')) || portNumber.startsWith(QLatin1Char('.')))
        return std::nullopt;

#ifdef Q_OS_WIN
    Q_UNUSED(deviceDir);
    bool numeric = false;
    const int n = portNumber.toInt(&numeric);
    if (!numeric || n <= 0)
        return std::nullopt;
    return QStringLiteral("COM%1").arg(n);
#else
    const QDir dir(deviceDir);
    const QString preferred = QStringLiteral("tty") + portNumber;
    if (QFileInfo::exists(dir.filePath(preferred)))
        return dir.filePath(preferred);

    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.size() > 3 && entry.mid(3) == portNumber)
            return dir.filePath(entry);
    }
    return std::nullopt;
#endif
}

} // namespace PortNaming
