#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a name in the port list becomes a device to open. The list holds platform names (COM3 on
// Windows; ttyUSB0, ttyS0, rfcomm0 on Linux) and the port number is the name from its fourth
// character on. Kept apart from the port so the mapping can be tested without a device.
namespace PortNaming {

// The name from its fourth character on: COM3 gives 3, ttyUSB0 gives USB0, "COM" gives "".
QString portNumberFromName(const QString &portName);

// Whether a port number may be looked up at all: not empty, no path separator, not starting with
// '.', so a typed name cannot point the program at another path.
bool isWellFormed(const QString &portNumber);

// The name a port number gives first: tty + number in deviceDir (COM + number on Windows).
QString deviceName(const QString &deviceDir, const QString &portNumber);

// Whether the name is a path from the root (/dev/pts/4) rather than a port list name.
bool isAbsolutePath(const QString &portName);

// The absolute path, cleaned, when it lies in deviceDir or below it; nothing when it leads out.
std::optional<QString> pathInDeviceDir(const QString &deviceDir, const QString &absolutePath);

// The device a name chosen or typed in the port list opens, or nothing. An absolute path in
// deviceDir is taken as it is. On Linux a name the list offers opens its own entry, before tty +
// port number is tried (tnt0 is never tty0); any other name goes by its port number as
// resolveDevice() says. offeredNames is asked at most once.
std::optional<QString> resolveName(const QString &deviceDir, const QString &portName,
                                   const std::function<QStringList()> &offeredNames);

// The device the port number opens, or nothing. On Linux: tty + number in deviceDir when that
// entry exists, otherwise the one of offeredNames (the port list's names, asked only when needed)
// whose tail from the fourth character is the number. Other entries are never reached by their
// tails, so /dev/stdout is not ttyout and /dev/full is not ttyl.
std::optional<QString> resolveDevice(const QString &deviceDir, const QString &portNumber,
                                     const std::function<QStringList()> &offeredNames);

} // namespace PortNaming
