#pragma once

#include <QString>

#include <optional>

// What the system says of the device behind a port name (on Linux its sysfs entry): the USB
// vendor and product ids, manufacturer, product, serial number and the USB device's place on the
// bus. A scanner is told apart from another, and recognised when it comes back, by this rather
// than by its name, which the kernel hands out afresh (ttyACM0 going, ttyACM1 coming).
struct PortIdentity
{
    QString name;                         // the port name it was read for (ttyACM0)
    std::optional<QString> vendorId;      // four hexadecimal digits, as sysfs writes them
    std::optional<QString> productId;
    std::optional<QString> manufacturer;
    std::optional<QString> product;
    std::optional<QString> serialNumber;
    QString usbPath;                      // the USB device's sysfs name (1-1.2); empty: no USB

    bool isUsb() const { return vendorId && productId; }

    // Whether other is the same device: by serial number where both have one, else by vendor,
    // product and USB path, else (nothing known of either) by name.
    bool sameDevice(const PortIdentity &other) const;

    // Manufacturer, product and serial number in words, for a tooltip; empty when none is known.
    QString description() const;

    // Reads the identity of portName, an entry of deviceDir (a link there is followed to its
    // device), from a sysfs tty class folder (normally /sys/class/tty). Fields the system does not
    // know stay empty; a name without a sysfs entry (a pseudo-terminal) has only its name.
    static PortIdentity read(const QString &portName, const QString &deviceDir = QStringLiteral("/dev"),
                             const QString &ttyClassDir = QStringLiteral("/sys/class/tty"));
};
