#pragma once

#include <QString>

// The folder whose tty links are listed as ports: VARNOX_DEVICE_DIR, else the system's (/dev).
QString deviceDirectory();
// What --port names, taken as it is: an entry of the device folder (ttyACM0, serial/by-id/...), or
// a path. The windows' rule that reads a typed name by its tail (abcTA1 as ttyTA1) is not applied.
QString portPath(const QString &portName);
