/*
 * Gathers the names to offer from two sources, the system port source first and the tty links of
 * the device folder after it, then strikes out those whose device number belongs to a system
 * console. The object keeps only the four settings given to its constructor and stores no result,
 * so portNames() and identity() look at the system again at each call. On Linux the default source
 * reads its own fixed sysfs folder, so m_ttyClassDir steers identity() alone.
 */
#include "PortEnumerator.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#ifdef Q_OS_LINUX
#include <QMap>
#elif !defined(Q_OS_WIN)
#include <QSerialPortInfo>
#endif

PortEnumerator::PortEnumerator(QString deviceDir, NameSource systemPorts, QString consolesPath,
                               QString ttyClassDir)
    : m_deviceDir(std::move(deviceDir)), m_systemPorts(std::move(systemPorts)),
      m_consolesPath(std::move(consolesPath)), m_ttyClassDir(std::move(ttyClassDir))
{
}

PortIdentity PortEnumerator::identity(const QString &portName) const
{
    // An empty folder would make the lookup relative to the working directory, so the identity
    // carries the name alone, and sameDevice() compares two such identities by name.
    if (m_ttyClassDir.isEmpty())
        return PortIdentity{portName, {}, {}, {}, {}, {}, {}};
    return PortIdentity::read(portName, m_deviceDir, m_ttyClassDir);
}

QString PortEnumerator::defaultTtyClassDir()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("/sys/class/tty");
#else
    return QString();
#endif
}

QString PortEnumerator::defaultDeviceDir()
{
#ifdef Q_OS_WIN
    return QString();
#else
    return QStringLiteral("/dev");
#endif
}

QStringList PortEnumerator::portNames() const
{
    QStringList names = (m_systemPorts ? m_systemPorts() : QStringList()) + linkedDevices();
#ifndef Q_OS_WIN
    const QList<quint64> consoles = SystemConsoles::devices(m_consolesPath);
    if (!consoles.isEmpty()) {
        names.removeIf([&](const QString &name) {
            struct stat device {};
            const QByteArray path = QFile::encodeName(QDir(m_deviceDir).filePath(name));
            // stat() follows links and the device number is compared, so a link to a console's
            // terminal goes out along with the terminal itself. A name whose stat() fails stays in
            // the list.
            return ::stat(path.constData(), &device) == 0 && S_ISCHR(device.st_mode)
                   && consoles.contains(quint64(device.st_rdev));
        });
    }
#endif
    return names;
}

QStringList PortEnumerator::linkedDevices() const
{
    QStringList names;
#ifndef Q_OS_WIN
    if (m_deviceDir.isEmpty())
        return names;
    const QFileInfoList entries =
        QDir(m_deviceDir).entryInfoList({QStringLiteral("tty*")}, QDir::AllEntries | QDir::System);
    for (const QFileInfo &entry : entries) {
        struct stat target {};
        const QByteArray path = QFile::encodeName(entry.filePath());
        // A plain node such as tty1 is passed over here. stat() looks at the link's target, so a
        // dangling link or one to a folder is dropped.
        if (entry.isSymLink() && ::stat(path.constData(), &target) == 0 && S_ISCHR(target.st_mode))
            names << entry.fileName();
    }
    names.sort(Qt::CaseSensitive);
#endif
    return names;
}

QStringList PortEnumerator::systemPortNames()
{
#ifdef Q_OS_WIN
    // The serial-port map in the registry's own enumeration order; a value whose data cannot be
    // read is skipped.
    QStringList names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        // Both sizes are set afresh in each round, because the call overwrites them with the
        // lengths it found and a short value would otherwise shrink the room for the next.
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<LPBYTE>(data), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The size is in bytes and may count the closing null: COM3 with it is 10 bytes, 5
        // characters, and the cut at the first null leaves 4.
        names << QString::fromWCharArray(data, int(dataSize / sizeof(wchar_t))).section(QChar(0), 0, 0);
    }
    RegCloseKey(key);
    return names;
#elif defined(Q_OS_LINUX)
    // Read straight from sysfs: the same ports QSerialPortInfo finds through udev, without
    // walking every device path.
    return ttyClassPorts(defaultTtyClassDir());
#else
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names << port.portName();
    return names;
#endif
}

#ifdef Q_OS_LINUX
QStringList PortEnumerator::ttyClassPorts(const QString &ttyClassDir)
{
    // ttys without a parent device that are serial ports all the same: Bluetooth rfcomm0..255, the
    // tty0tty null modem pairs, the USB gadget serial ports.
    const auto isParentlessSerialPort = [](const QString &name) {
        if (name.startsWith(QLatin1String("rfcomm"))) {
            bool ok = false;
            const int number = QStringView(name).mid(6).toInt(&ok);
            return ok && number >= 0 && number <= 255;
        }
        return name.startsWith(QLatin1String("tnt")) || name.startsWith(QLatin1String("ttyGS"));
    };
    // The map's key order gives the result its order by device path, compared as text, so a path
    // ending in ttyUSB10 comes before one ending in ttyUSB2.
    QMap<QString, QString> byDevicePath;
    const QFileInfoList ttys =
        QDir(ttyClassDir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &tty : ttys) {
        // In sysfs names a '!' stands for the '/' of the device name.
        const QString name = tty.fileName().replace(u'!', u'/');
        const QString path = tty.filePath();
        if (QFileInfo::exists(path + QStringLiteral("/device"))) {
            // The 8250 driver registers a slot for every possible UART; an empty one has type 0.
            const QFileInfo driver(path + QStringLiteral("/device/driver"));
            QFile type(path + QStringLiteral("/type"));
            // The type is read only for this driver, so a port of another driver is kept even
            // without a type file. For this one, a type that cannot be opened or is no number
            // counts as 0 and the slot is skipped.
            if (driver.symLinkTarget().endsWith(u"/serial8250")
                && (!type.open(QIODevice::ReadOnly) || type.read(64).trimmed().toInt() == 0))
                continue;
        } else if (!isParentlessSerialPort(name)) {
            continue;
        }
        const QString devicePath = tty.canonicalFilePath();
        if (!devicePath.isEmpty())
            byDevicePath.insert(devicePath, name);
    }
    return byDevicePath.values();
}
#endif
