#include "PortIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

std::optional<QString> attribute(const QDir &device, const char *name)
{
    QFile file(device.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // sysfs attributes are one short line; a larger read would only be a broken file.
    const QString value = QString::fromUtf8(file.read(256)).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

bool PortIdentity::sameDevice(const PortIdentity &other) const
{
    if (isUsb() || other.isUsb()) {
        if (vendorId != other.vendorId || productId != other.productId)
            return false;
        if (serialNumber && other.serialNumber)
            return serialNumber == other.serialNumber;
        return !usbPath.isEmpty() && usbPath == other.usbPath;
    }
    return name == other.name;
}

QString PortIdentity::description() const
{
    QStringList parts;
    if (manufacturer)
        parts << *manufacturer;
    if (product)
        parts << *product;
    QString text = parts.join(u' ');
    if (serialNumber)
        text += (text.isEmpty() ? QString() : QStringLiteral(", "))
                + QStringLiteral("serial number %1").arg(*serialNumber);
    return text;
}

PortIdentity PortIdentity::read(const QString &portName, const QString &deviceDir,
                                const QString &ttyClassDir)
{
    PortIdentity identity;
    identity.name = portName;
    // A link such as a udev name leads to the device whose sysfs entry tells the rest.
    QString ttyName = portName;
    const QFileInfo entry(QDir(deviceDir).filePath(portName));
    if (entry.isSymLink()) {
        const QString target = entry.canonicalFilePath();
        if (!target.isEmpty())
            ttyName = QFileInfo(target).fileName();
    }
    const QString devicePath =
        QFileInfo(QDir(ttyClassDir).filePath(ttyName + QStringLiteral("/device"))).canonicalFilePath();
    if (devicePath.isEmpty())
        return identity;
    // The tty's device is a USB interface (ttyACM) or a port below one (ttyUSB): the USB device
    // is the nearest folder above it that has vendor and product ids.
    for (QDir dir(devicePath); !dir.isRoot(); ) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("idVendor")))) {
            identity.vendorId = attribute(dir, "idVendor");
            identity.productId = attribute(dir, "idProduct");
            identity.manufacturer = attribute(dir, "manufacturer");
            identity.product = attribute(dir, "product");
            identity.serialNumber = attribute(dir, "serial");
            identity.usbPath = dir.dirName();
            break;
        }
        if (!dir.cdUp())
            break;
    }
    return identity;
}
