#pragma once

#include <QList>
#include <QString>

// What a path leads to, as far as opening it as the scanner's port goes.
struct DeviceKind
{
    enum class Kind {
        Unreachable,   // nothing could be learnt of the path: error says why
        NotAPort,      // no character device, a device of no serial or pseudo-terminal slave
                       // driver, or a system terminal: /dev/tty, the console, /dev/ptmx, a virtual
                       // console, this program's own terminal
        SystemConsole, // a terminal the system console writes to
        Port,          // a serial port or pseudo-terminal slave
    };

    Kind kind = Kind::Unreachable;
    int error = 0;        // for Unreachable: the system's error number
    quint64 device = 0;   // the device number of a character device
    // The group that may read and write it, unless that is the administrator's; 0: none.
    quint32 accessGroup = 0;
};

// consoles: the device numbers of the system console's terminals (SystemConsoles). Where the
// system tells nothing of devices, every path is a Port.
DeviceKind deviceKind(const QString &path, const QList<quint64> &consoles = {});

// The name of a group of users; empty where the system knows none of that number.
QString groupName(quint32 group);

// The user this program runs as, by the name the system knows them by; "$USER" where it cannot tell.
QString currentUserName();
