// The wait for a lost device: ports that come and go as links to pseudo-terminals in a temporary
// device folder, told apart by a fake sysfs.
#include "DeviceReturnWatcher.h"
#include "FakeSysfs.h"
#include "NothingHappens.h"
#include "PortWatcher.h"
#include "VirtualPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(FakeSysfs::UsbDevice)

namespace {

// How long a device that must not be reported is given to be reported all the same.
constexpr int QuietMs = 300;

// Counts the timer events delivered to any object of this thread.
class TimerEventCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

class tst_DeviceReturn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void returnUnderTheSameLinkName();
    void deviceBackBeforeTheWaitBegan();
    void recognisedByWhatSysfsSays_data();
    void recognisedByWhatSysfsSays();
    void noTimerWhileWaiting();
    void stopEndsTheWait();

private:
    PortEnumerator ports() const
    {
        return PortEnumerator(m_dev->path(), {}, QString(), m_sysfs->ttyClassDir());
    }
    // The watcher is told the ports offered at each change of the device folder, as the session
    // tells it.
    void followFolder(DeviceReturnWatcher &watcher)
    {
        m_folder = std::make_unique<PortWatcher>(m_dev->path());
        connect(m_folder.get(), &PortWatcher::portsChanged, &watcher,
                [this, &watcher] { watcher.look(ports().portNames()); });
    }
    // A pseudo-terminal that sysfs tells of as device, linked into the device folder as name only
    // once sysfs knows it (the kernel makes the sysfs entry before the device node).
    std::unique_ptr<VirtualPort> plugIn(const QString &name, const FakeSysfs::UsbDevice &device);
    // The device and its node go, as the kernel takes them away.
    void unplug(std::unique_ptr<VirtualPort> &port, const QString &name)
    {
        port.reset();
        QFile::remove(QDir(m_dev->path()).filePath(name));
    }

    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<QTemporaryDir> m_staging;
    std::unique_ptr<FakeSysfs> m_sysfs;
    std::unique_ptr<PortWatcher> m_folder;
};

void tst_DeviceReturn::init()
{
    m_dev = std::make_unique<QTemporaryDir>();
    m_staging = std::make_unique<QTemporaryDir>();
    m_sysfs = std::make_unique<FakeSysfs>();
    QVERIFY(m_dev->isValid() && m_staging->isValid() && m_sysfs->isValid());
}

void tst_DeviceReturn::cleanup()
{
    m_folder.reset();
    m_sysfs.reset();
    m_staging.reset();
    m_dev.reset();
}

std::unique_ptr<VirtualPort> tst_DeviceReturn::plugIn(const QString &name,
                                                      const FakeSysfs::UsbDevice &device)
{
    auto port = std::make_unique<VirtualPort>(m_staging->path(), name);
    if (!port->isValid() || !m_sysfs->addUsbDevice(FakeSysfs::ttyNameOf(port->linkPath()), device))
        return nullptr;
    if (!QFile::rename(port->linkPath(), QDir(m_dev->path()).filePath(name)))
        return nullptr;
    return port;
}

void tst_DeviceReturn::returnUnderTheSameLinkName()
{
    auto scanner = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV0"));
    VirtualPort bystander(m_dev->path(), QStringLiteral("ttyV1"));
    QVERIFY(scanner->isValid() && bystander.isValid());
    DeviceReturnWatcher watcher(ports());
    followFolder(watcher);
    const PortIdentity lost = ports().identity(QStringLiteral("ttyV0"));
    QVERIFY(!lost.isUsb()); // a pseudo-terminal is known by its name
    scanner.reset();
    QSignalSpy returned(&watcher, &DeviceReturnWatcher::deviceReturned);
    watcher.watchFor(lost);
    QVERIFY(watcher.isWatching());

    // Gone: another port in the folder is not it, nor is a change of the folder without it.
    QVERIFY(nothingHappensWithin(QuietMs, [&] { return !returned.isEmpty(); }));
    VirtualPort other(m_dev->path(), QStringLiteral("ttyV2"));
    QVERIFY(nothingHappensWithin(QuietMs, [&] { return !returned.isEmpty(); }));

    scanner = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV0"));
    QTRY_COMPARE(returned.size(), 1);
    QCOMPARE(returned.first().first().toString(), QStringLiteral("ttyV0"));

    // Told again at the next change while it is there and the owner has not stopped the wait.
    other.removeLink();
    QTRY_COMPARE(returned.size(), 2);
    QCOMPARE(returned.last().first().toString(), QStringLiteral("ttyV0"));
}

void tst_DeviceReturn::deviceBackBeforeTheWaitBegan()
{
    VirtualPort scanner(m_dev->path(), QStringLiteral("ttyV0"));
    DeviceReturnWatcher watcher(ports());
    followFolder(watcher);
    QSignalSpy returned(&watcher, &DeviceReturnWatcher::deviceReturned);
    watcher.watchFor(ports().identity(QStringLiteral("ttyV0")));
    // Not from inside watchFor: the owner is still setting up its wait.
    QVERIFY(returned.isEmpty());
    QTRY_COMPARE(returned.size(), 1);
    QCOMPARE(returned.first().first().toString(), QStringLiteral("ttyV0"));
}

void tst_DeviceReturn::recognisedByWhatSysfsSays_data()
{
    using Usb = FakeSysfs::UsbDevice;
    QTest::addColumn<Usb>("lost");     // was ttyACM0
    QTest::addColumn<QString>("name"); // what comes next, under this name
    QTest::addColumn<Usb>("next");
    QTest::addColumn<bool>("taken");
    QTest::newRow("same serial number, new name, another socket")
        << Usb{"1-1.2", "SN1"} << "ttyACM1" << Usb{"1-1.4", "SN1"} << true;
    QTest::newRow("same serial number, same name")
        << Usb{"1-1.2", "SN1"} << "ttyACM0" << Usb{"1-1.2", "SN1"} << true;
    QTest::newRow("another scanner under the old name")
        << Usb{"1-1.2", "SN1"} << "ttyACM0" << Usb{"1-1.2", "SN2"} << false;
    QTest::newRow("no serial number, same socket, new name")
        << Usb{"1-1.2", {}} << "ttyACM1" << Usb{"1-1.2", {}} << true;
    QTest::newRow("no serial number, another socket, old name")
        << Usb{"1-1.2", {}} << "ttyACM0" << Usb{"1-1.3", {}} << false;
}

void tst_DeviceReturn::recognisedByWhatSysfsSays()
{
    QFETCH(FakeSysfs::UsbDevice, lost);
    QFETCH(QString, name);
    QFETCH(FakeSysfs::UsbDevice, next);
    QFETCH(bool, taken);
    auto scanner = plugIn(QStringLiteral("ttyACM0"), lost);
    QVERIFY(scanner);
    const PortIdentity identity = ports().identity(QStringLiteral("ttyACM0"));
    QVERIFY(identity.isUsb());
    unplug(scanner, QStringLiteral("ttyACM0"));

    DeviceReturnWatcher watcher(ports());
    followFolder(watcher);
    QSignalSpy returned(&watcher, &DeviceReturnWatcher::deviceReturned);
    watcher.watchFor(identity);
    QVERIFY(nothingHappensWithin(QuietMs, [&] { return !returned.isEmpty(); }));
    auto another = plugIn(name, next);
    QVERIFY(another);
    if (!taken) {
        QVERIFY(nothingHappensWithin(QuietMs, [&] { return !returned.isEmpty(); }));
        // Still waiting: the scanner itself is taken when it comes, beside the stranger (in
        // another socket when the stranger holds its own and its serial number tells it).
        FakeSysfs::UsbDevice back = lost;
        if (back.serialNumber && back.usbPath == next.usbPath)
            back.usbPath = QStringLiteral("1-1.5");
        scanner = plugIn(QStringLiteral("ttyACM1"), back);
        QVERIFY(scanner);
        name = QStringLiteral("ttyACM1");
    }
    QTRY_VERIFY(!returned.isEmpty());
    QCOMPARE(returned.first().first().toString(), name);
}

void tst_DeviceReturn::noTimerWhileWaiting()
{
    auto scanner = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV0"));
    DeviceReturnWatcher watcher(ports());
    followFolder(watcher);
    const PortIdentity lost = ports().identity(QStringLiteral("ttyV0"));
    scanner.reset();
    QSignalSpy returned(&watcher, &DeviceReturnWatcher::deviceReturned);
    TimerEventCounter timers;
    QCoreApplication::instance()->installEventFilter(&timers);
    watcher.watchFor(lost);
    QTest::qWait(QuietMs);
    QCoreApplication::instance()->removeEventFilter(&timers);
    QCOMPARE(timers.count, 0);
    QVERIFY(returned.isEmpty());
    // It was waiting all the same.
    scanner = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV0"));
    QTRY_COMPARE(returned.size(), 1);
}

void tst_DeviceReturn::stopEndsTheWait()
{
    auto scanner = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV0"));
    DeviceReturnWatcher watcher(ports());
    followFolder(watcher);
    const PortIdentity lost = ports().identity(QStringLiteral("ttyV0"));
    QSignalSpy returned(&watcher, &DeviceReturnWatcher::deviceReturned);

    // Stopped before its first look at a device that is there.
    watcher.watchFor(lost);
    watcher.stop();
    QVERIFY(!watcher.isWatching());
    QVERIFY(nothingHappensWithin(QuietMs, [&] { return !returned.isEmpty(); }));

    // Stopped while the device is away: its return goes unreported.
    scanner.reset();
    watcher.watchFor(lost);
    QTest::qWait(50);
    watcher.stop();
    scanner = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV0"));
    QVERIFY(nothingHappensWithin(QuietMs, [&] { return !returned.isEmpty(); }));
}

QTEST_GUILESS_MAIN(tst_DeviceReturn)
#include "tst_devicereturn.moc"
