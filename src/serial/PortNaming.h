#pragma once

#include <QString>

#include <optional>

// How a name in the port list becomes a device to open. The list holds platform names (COM3 on
// Windows; ttyUSB0, ttyS0, rfcomm0 on Linux) and the port number is the name from its fourth
// character on. Kept apart from the port so the mapping can be tested without a device.
namespace PortNaming {

// The name from its fourth character on: COM3 gives 3, ttyUSB0 gives USB0, "COM" gives "".
QString portNumberFromName(const QString &portName);

// The device the port number opens, or nothing for a bad port number. On Linux the number names
// an entry of deviceDir: tty + number when it exists, otherwise the entry whose name from its
// fourth character on is the number. A number that is empty, holds '/' or starts with '.' never
// reaches the file system, so a typed name cannot point the program at another path.
std::optional<QString> resolveDevice(const QString &deviceDir, const QString &portNumber);

} // namespace PortNaming
