#include "PortPaths.h"

#include "PortEnumerator.h"

#include <QDir>

QString deviceDirectory()
{
    const QString dir = qEnvironmentVariable("VARNOX_DEVICE_DIR");
    // Absolute, so that a port path made from it is taken as a path, not read as a name.
    return dir.isEmpty() ? PortEnumerator::defaultDeviceDir() : QDir(dir).absolutePath();
}

QString portPath(const QString &portName)
{
    return QDir(deviceDirectory()).filePath(portName);
}
