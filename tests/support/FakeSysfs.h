#pragma once

#include <QString>
#include <QTemporaryDir>

#include <optional>

// A sysfs tty class folder in a temporary folder, for ports that are pseudo-terminals: each tty
// given a USB device gets the entries the kernel makes for a USB serial interface
// (class/tty/<tty>/device leading to an interface below the USB device with its ids and strings).
class FakeSysfs
{
public:
    struct UsbDevice
    {
        QString usbPath; // the device's place on the bus, 1-1.2
        std::optional<QString> serialNumber;
        QString manufacturer = QStringLiteral("Acme");
        QString product = QStringLiteral("Hand Scanner");
        QString vendorId = QStringLiteral("0483");
        QString productId = QStringLiteral("5740");
    };

    FakeSysfs();
    bool isValid() const { return m_root.isValid(); }
    QString ttyClassDir() const;

    // Makes ttyName's entry lead to device, replacing what was there (the kernel hands a name out
    // again to the next device); false when the files cannot be made.
    bool addUsbDevice(const QString &ttyName, const UsbDevice &device);
    // The tty name sysfs would know a link to a pseudo-terminal by: the one it leads to (5 for
    // /dev/pts/5).
    static QString ttyNameOf(const QString &linkPath);

private:
    QTemporaryDir m_root;
};
