#include "PortEnumerator.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

PortEnumerator::PortEnumerator(QString deviceDir, NameSource systemPorts)
    : m_deviceDir(std::move(deviceDir)), m_systemPorts(std::move(systemPorts))
{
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
    QStringList names = m_systemPorts ? m_systemPorts() : QStringList();
    names += linkedDevices();
    return names;
}

QStringList PortEnumerator::linkedDevices() const
{
#ifdef Q_OS_WIN
    return {};
#else
    if (m_deviceDir.isEmpty())
        return {};
    QStringList names;
    const QDir dir(m_deviceDir);
    const QStringList entries = dir.entryList({QStringLiteral("tty*")},
                                              QDir::AllEntries | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        const QFileInfo info(dir.filePath(entry));
        if (!info.isSymLink())
            continue;
        struct stat target {};
        if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &target) != 0)
            continue;
        if (S_ISCHR(target.st_mode))
            names << entry;
    }
    return names;
#endif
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
        names << QString::fromWCharArray(data, int(dataSize / sizeof(wchar_t))).section(QChar(0), 0, 0);
    }
    RegCloseKey(key);
    return names;
#else
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names << port.portName();
    return names;
#endif
}
