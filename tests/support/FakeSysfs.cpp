/*
 * Builds a small sysfs tree on disk: addUsbDevice writes a USB device folder with its attribute
 * files and points the tty's device link at the interface folder inside it, so the ids are found
 * one level above the link's target.
 */
#include "FakeSysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// True only if the content and its closing newline were written in full. Sizes count UTF-8 bytes,
// so "é" needs 3.
bool writeFile(const QString &path, const QString &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content.toUtf8() + '\n') == content.toUtf8().size() + 1;
}

} // namespace

FakeSysfs::FakeSysfs() = default;

QString FakeSysfs::ttyClassDir() const
{
    return m_root.filePath(QStringLiteral("class/tty"));
}

bool FakeSysfs::addUsbDevice(const QString &ttyName, const UsbDevice &device)
{
    const QDir usb(m_root.filePath(QStringLiteral("devices/usb1/") + device.usbPath));
    QDir(usb.path()).removeRecursively();
    const QString interface = usb.filePath(device.usbPath + QStringLiteral(":1.0"));
    if (!QDir().mkpath(interface))
        return false;
    bool ok = writeFile(usb.filePath(QStringLiteral("idVendor")), device.vendorId)
              && writeFile(usb.filePath(QStringLiteral("idProduct")), device.productId)
              && writeFile(usb.filePath(QStringLiteral("manufacturer")), device.manufacturer)
              && writeFile(usb.filePath(QStringLiteral("product")), device.product);
    if (device.serialNumber)
        ok = ok && writeFile(usb.filePath(QStringLiteral("serial")), *device.serialNumber);
    const QString tty = QDir(ttyClassDir()).filePath(ttyName);
    // QFile::link fails if the link already exists, so the old entry has to go before the name is
    // reused.
    QDir(tty).removeRecursively();
    return ok && QDir().mkpath(tty) && QFile::link(interface, tty + QStringLiteral("/device"));
}

QString FakeSysfs::ttyNameOf(const QString &linkPath)
{
    return QFileInfo(QFileInfo(linkPath).symLinkTarget()).fileName();
}
