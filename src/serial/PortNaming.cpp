/*
 * Turns a name chosen or typed by the user into the device to open, without opening it.
 * resolveName() settles absolute paths and, outside Windows, offered names itself, and hands the
 * rest to resolveDevice() as a port number. No state is kept, but outside Windows the answer
 * depends on which entries exist at that moment. An empty result means the name leads to no
 * device.
 */
#include "PortNaming.h"

#include <QDir>
#include <QFileInfo>

namespace PortNaming {

QString portNumberFromName(const QString &portName)
{
    return portName.mid(3);
}

bool isWellFormed(const QString &portNumber)
{
    return !portNumber.isEmpty() && !portNumber.contains(QLatin1Char('/'))
           && !portNumber.contains(QLatin1Char('\\')) && !portNumber.startsWith(QLatin1Char('.'));
}

QString deviceName(const QString &deviceDir, const QString &portNumber)
{
#ifdef Q_OS_WIN
    Q_UNUSED(deviceDir);
    return QStringLiteral("COM") + portNumber;
#else
    return QDir(deviceDir).filePath(QStringLiteral("tty") + portNumber);
#endif
}

bool isAbsolutePath(const QString &portName)
{
#ifdef Q_OS_WIN
    Q_UNUSED(portName);
    return false;
#else
    return portName.startsWith(QLatin1Char('/'));
#endif
}

std::optional<QString> pathInDeviceDir(const QString &deviceDir, const QString &absolutePath)
{
    if (deviceDir.isEmpty())
        return std::nullopt;
    QString folder = QDir::cleanPath(deviceDir);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Cleaning comes before the comparison, so /dev/../etc/x becomes /etc/x and is refused. It
    // works on the text alone: a link inside the folder counts as inside wherever it leads.
    const QString path = QDir::cleanPath(absolutePath);
    // The slash added to the folder keeps /devices/x from passing as part of /dev. The size test
    // refuses the folder itself when that is the root.
    if (!path.startsWith(folder) || path.size() == folder.size())
        return std::nullopt;
    return path;
}

std::optional<QString> resolveName(const QString &deviceDir, const QString &portName,
                                   const std::function<QStringList()> &offeredNames)
{
    if (isAbsolutePath(portName))
        return pathInDeviceDir(deviceDir, portName);
#ifndef Q_OS_WIN
    const QStringList names = offeredNames ? offeredNames() : QStringList();
    if (names.contains(portName))
        return QDir(deviceDir).filePath(portName);
    return resolveDevice(deviceDir, portNumberFromName(portName), [&names] { return names; });
#else
    return resolveDevice(deviceDir, portNumberFromName(portName), offeredNames);
#endif
}

std::optional<QString> resolveDevice(const QString &deviceDir, const QString &portNumber,
                                     const std::function<QStringList()> &offeredNames)
{
    if (!isWellFormed(portNumber))
        return std::nullopt;

#ifdef Q_OS_WIN
    Q_UNUSED(deviceDir);
    Q_UNUSED(offeredNames);
    bool numeric = false;
    const int n = portNumber.toInt(&numeric);
    // Going through a number drops leading zeros, so 03 opens COM3, while 0 and USB0 are refused.
    if (!numeric || n <= 0)
        return std::nullopt;
    return QStringLiteral("COM%1").arg(n);
#else
    // A link whose device has gone is still this port's name; opening it then says it is gone.
    const QFileInfo preferred(deviceName(deviceDir, portNumber));
    if (preferred.exists() || preferred.isSymLink())
        return preferred.filePath();
    const QStringList names = offeredNames ? offeredNames() : QStringList();
    for (const QString &name : names) {
        // The first name with this tail wins, in list order: omm0 finds rfcomm0 when there is no
        // ttyomm0.
        if (portNumberFromName(name) == portNumber)
            return QDir(deviceDir).filePath(name);
    }
    return std::nullopt;
#endif
}

} // namespace PortNaming
