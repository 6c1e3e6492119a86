#include "PortEnumerator.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#ifdef Q_OS_LINUX
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#elif !defined(Q_OS_WIN)
#include <QSerialPortInfo>
#endif

#ifdef Q_OS_LINUX
namespace {

QByteArray readAttribute(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n).trimmed() : QByteArray();
}

QByteArray linkTargetName(const QByteArray &path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    if (n <= 0)
        return {};
    const QByteArray full(target, n);
    return full.mid(full.lastIndexOf('/') + 1);
}

// ttys without a parent device that are serial ports all the same: Bluetooth rfcomm0..255, the
// tty0tty null modem pairs, the USB gadget serial ports.
bool isParentlessSerialPort(const QString &name)
{
    if (name.startsWith(QLatin1String("rfcomm"))) {
        bool ok = false;
        const int number = QStringView(name).mid(6).toInt(&ok);
        return ok && number >= 0 && number <= 255;
    }
    return name.startsWith(QLatin1String("tnt")) || name.startsWith(QLatin1String("ttyGS"));
}

} // namespace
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
    // Read with readdir: the entry type tells links apart without a stat of every device.
    const QByteArray dir = QFile::encodeName(m_deviceDir);
    DIR *listing = ::opendir(dir.constData());
    if (!listing)
        return {};
    QStringList names;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(QLatin1String("tty"), Qt::CaseInsensitive))
            continue;
        const QByteArray path = dir + '/' + entry->d_name;
        bool isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat link {};
            isLink = ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        }
        if (!isLink)
            continue;
        struct stat target {};
        if (::stat(path.constData(), &target) == 0 && S_ISCHR(target.st_mode))
            names << name;
    }
    ::closedir(listing);
    names.sort(Qt::CaseSensitive);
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
#elif defined(Q_OS_LINUX)
    // Read straight from sysfs: the same ports QSerialPortInfo finds through udev, without
    // walking every device path.
    return ttyClassPorts(QStringLiteral("/sys/class/tty"));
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
    struct Port
    {
        QByteArray devicePath;
        QString name;
    };
    std::vector<Port> ports;
    const QByteArray dir = QFile::encodeName(ttyClassDir);
    DIR *listing = ::opendir(dir.constData());
    if (!listing)
        return {};
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray sysname(entry->d_name);
        if (sysname.startsWith('.'))
            continue;
        const QByteArray path = dir + '/' + sysname;
        // In sysfs names a '!' stands for the '/' of the device name.
        const QString name = QFile::decodeName(sysname).replace(u'!', u'/');
        if (::access((path + "/device").constData(), F_OK) == 0) {
            // The 8250 driver registers a slot for every possible UART; an empty one has type 0.
            if (linkTargetName(path + "/device/driver") == "serial8250"
                && readAttribute(path + "/type").toInt() == 0)
                continue;
        } else if (!isParentlessSerialPort(name)) {
            continue;
        }
        char resolved[PATH_MAX];
        if (!::realpath(path.constData(), resolved))
            continue;
        ports.push_back({QByteArray(resolved), name});
    }
    ::closedir(listing);
    std::sort(ports.begin(), ports.end(),
              [](const Port &a, const Port &b) { return a.devicePath < b.devicePath; });
    QStringList names;
    names.reserve(qsizetype(ports.size()));
    for (const Port &port : ports)
        names << port.name;
    return names;
}
#endif
