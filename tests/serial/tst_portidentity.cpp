/*
 * Checks how a serial port's identity is read from sysfs and how two identities are judged to be
 * the same device. A temporary tree, built once before the test functions run, stands in for /dev
 * and /sys/class/tty, and PortIdentity::read gets both folders as arguments, so the machine's own
 * ports play no part. The comparison test builds its identities by hand and needs no files. Both
 * tests are table driven: each _data function supplies the rows for the function of the same name.
 */
#include "PortIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The table columns a and b hold whole PortIdentity values, which QTest stores through Qt's
// meta-type system.
Q_DECLARE_METATYPE(PortIdentity)

// A fake sysfs: two USB scanners (an ACM one with a serial number, a USB-serial one without) and a
// tty without a device, beside a device folder with a udev-style link.
class tst_PortIdentity : public QObject
{
    Q_OBJECT

private:
    // Shared by all rows and removed with the test object.
    QTemporaryDir m_root;

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    // A failed QVERIFY in here leaves only this helper; the caller carries on, with the failure
    // recorded.
    void write(const QString &relative, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The target is stored as given, so callers pass it through path() to make it absolute.
    void link(const QString &target, const QString &relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QVERIFY(QFile::link(target, path(relative)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString acm = QStringLiteral("sys/devices/usb1/1-1.2");
        // The values end in a newline while the expected ones do not, so the reader has to strip
        // it.
        write(acm + QStringLiteral("/idVendor"), "0483\n");
        write(acm + QStringLiteral("/idProduct"), "5740\n");
        write(acm + QStringLiteral("/manufacturer"), "Acme\n");
        write(acm + QStringLiteral("/product"), "Hand Scanner\n");
        write(acm + QStringLiteral("/serial"), "SN0042\n");
        // The device link leads to the interface folder, one level below the folder with the ids,
        // whose name 1-1.2 is the expected usbPath.
        QDir().mkpath(path(acm + QStringLiteral("/1-1.2:1.0")));
        link(path(acm + QStringLiteral("/1-1.2:1.0")), QStringLiteral("sys/class/tty/ttyACM0/device"));

        const QString ftdi = QStringLiteral("sys/devices/usb1/1-1.3");
        write(ftdi + QStringLiteral("/idVendor"), "0403\n");
        write(ftdi + QStringLiteral("/idProduct"), "6001\n");
        write(ftdi + QStringLiteral("/product"), "Serial Cable\n");
        // Here the ids lie two levels above the link's target, so looking only at the direct
        // parent would miss them.
        QDir().mkpath(path(ftdi + QStringLiteral("/1-1.3:1.0/ttyUSB0")));
        link(path(ftdi + QStringLiteral("/1-1.3:1.0/ttyUSB0")), QStringLiteral("sys/class/tty/ttyUSB0/device"));

        // The class entry exists but has no device link, so no USB data can be found.
        QDir().mkpath(path(QStringLiteral("sys/class/tty/ttyS0")));
        // An empty file is enough: it only gives ttyScanner a target whose name, ttyACM0, has a
        // sysfs entry.
        write(QStringLiteral("dev/ttyACM0"), {});
        link(path(QStringLiteral("dev/ttyACM0")), QStringLiteral("dev/ttyScanner"));
    }

    void readsWhatSysfsKnows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("productId");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("usbPath");
        QTest::addColumn<QString>("description");
        QTest::newRow("ACM scanner with a serial number")
            << "ttyACM0" << "0483" << "5740" << "SN0042" << "1-1.2"
            << "Acme Hand Scanner, serial number SN0042";
        QTest::newRow("USB-serial port below its interface, no serial number")
            << "ttyUSB0" << "0403" << "6001" << QString() << "1-1.3" << "Serial Cable";
        QTest::newRow("udev link followed to its device")
            << "ttyScanner" << "0483" << "5740" << "SN0042" << "1-1.2"
            << "Acme Hand Scanner, serial number SN0042";
        QTest::newRow("tty without a device") << "ttyS0" << QString() << QString() << QString()
                                              << QString() << QString();
        QTest::newRow("pseudo-terminal link, nothing in sysfs")
            << "ttyVSCAN0" << QString() << QString() << QString() << QString() << QString();
    }
    void readsWhatSysfsKnows()
    {
        QFETCH(QString, name);
        QFETCH(QString, vendor);
        QFETCH(QString, productId);
        QFETCH(QString, serial);
        QFETCH(QString, usbPath);
        QFETCH(QString, description);
        const PortIdentity id =
            PortIdentity::read(name, path(QStringLiteral("dev")), path(QStringLiteral("sys/class/tty")));
        // The name stays as asked: ttyScanner keeps its own name though its other values come from
        // ttyACM0.
        QCOMPARE(id.name, name);
        // value_or lets an empty column stand for a value that is absent.
        QCOMPARE(id.vendorId.value_or(QString()), vendor);
        QCOMPARE(id.productId.value_or(QString()), productId);
        QCOMPARE(id.serialNumber.value_or(QString()), serial);
        QCOMPARE(id.usbPath, usbPath);
        QCOMPARE(id.isUsb(), !vendor.isEmpty());
        QCOMPARE(id.description(), description);
    }

    void tellsDevicesApart_data()
    {
        QTest::addColumn<PortIdentity>("a");
        QTest::addColumn<PortIdentity>("b");
        QTest::addColumn<bool>("same");
        // The vendor id is the same throughout, so rows differ only in name, product id, serial
        // number and place; {} as serial means none.
        const auto usb = [](QString name, QString pid, std::optional<QString> serial, QString path) {
            return PortIdentity{name, QStringLiteral("0483"), pid, {}, {}, serial, path};
        };
        const auto plain = [](QString name) { return PortIdentity{name, {}, {}, {}, {}, {}, {}}; };
        // A matching serial number outweighs both the name and the USB path.
        QTest::newRow("same serial number under a new name and place")
            << usb("ttyACM0", "5740", "SN1", "1-1") << usb("ttyACM1", "5740", "SN1", "1-2") << true;
        QTest::newRow("another serial number in the same place")
            << usb("ttyACM0", "5740", "SN1", "1-1") << usb("ttyACM0", "5740", "SN2", "1-1") << false;
        // Without serial numbers the place decides, and the changed name does not matter.
        QTest::newRow("no serial numbers, same ids and place")
            << usb("ttyACM0", "5740", {}, "1-1") << usb("ttyACM1", "5740", {}, "1-1") << true;
        QTest::newRow("no serial numbers, another place")
            << usb("ttyACM0", "5740", {}, "1-1") << usb("ttyACM0", "5740", {}, "1-2") << false;
        QTest::newRow("another product, same serial number")
            << usb("ttyACM0", "5740", "SN1", "1-1") << usb("ttyACM0", "5741", "SN1", "1-1") << false;
        QTest::newRow("USB device and a plain port of the same name")
            << usb("ttyACM0", "5740", "SN1", "1-1") << plain("ttyACM0") << false;
        QTest::newRow("plain ports by name") << plain("ttyVSCAN0") << plain("ttyVSCAN0") << true;
        QTest::newRow("plain ports, other names") << plain("ttyVSCAN0") << plain("ttyVSCAN1") << false;
    }
    void tellsDevicesApart()
    {
        QFETCH(PortIdentity, a);
        QFETCH(PortIdentity, b);
        QFETCH(bool, same);
        QCOMPARE(a.sameDevice(b), same);
        // The answer must not depend on which side is asked.
        QCOMPARE(b.sameDevice(a), same);
    }
};

QTEST_GUILESS_MAIN(tst_PortIdentity)
#include "tst_portidentity.moc"
