#pragma once

#include "SystemConsoles.h"
#include "PortIdentity.h"

#include <QString>
#include <QStringList>

#include <functional>

// The names the port list offers: the system's serial ports in its own order (on Windows the
// registry's serial-port map), then the links in the device folder whose name starts with tty and
// that lead to a character device (a pseudo-terminal, a udev name for a scanner, an rfcomm link).
// A name whose device the system console writes to is left out.
class PortEnumerator
{
public:
    using NameSource = std::function<QStringList()>;

    explicit PortEnumerator(QString deviceDir = defaultDeviceDir(),
                            NameSource systemPorts = &PortEnumerator::systemPortNames,
                            QString consolesPath = SystemConsoles::defaultPath(),

                            QString ttyClassDir = defaultTtyClassDir());

    QStringList portNames() const;
    // The folder whose links are listed; ports come and go as its entries do.
    QString deviceDir() const { return m_deviceDir; }
    NameSource systemPortSource() const { return m_systemPorts; }
    // The file that lists the system console's terminals (SystemConsoles).
    QString consolesPath() const { return m_consolesPath; }
    // What the system says of the device behind one of the names (PortIdentity::read).
    PortIdentity identity(const QString &portName) const;

    static QString defaultDeviceDir();
    // Where the system tells of its ttys' devices: /sys/class/tty on Linux, none elsewhere.
    static QString defaultTtyClassDir();
    // The ports the operating system itself reports, in its order.
    static QStringList systemPortNames();
#ifdef Q_OS_LINUX
    // The serial ports in a sysfs tty class folder (normally /sys/class/tty), ordered by device
    // path as udev lists them: every tty with a parent device, except an empty serial8250 slot,
    // and the rfcomm, tnt and ttyGS ttys that have none.
    static QStringList ttyClassPorts(const QString &ttyClassDir);
#endif

private:
    QStringList linkedDevices() const;

    QString m_deviceDir;
    NameSource m_systemPorts;
    QString m_consolesPath;
    QString m_ttyClassDir;
};
