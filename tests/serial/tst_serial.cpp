#include "NothingHappens.h"
#include "PortEnumerator.h"
#include "PortErrorTexts.h"
#include "PortHolders.h"
#include "PortNaming.h"
#include "ProcessCpu.h"
#include "SerialLink.h"
#include "SystemConsoles.h"
#include "VirtualPort.h"
#include "Waits.h"
#include "UnreadBytes.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Reason = PortOpenFailure::Reason;

// Why the link's last open failed, in the windows' words; empty after a success.
QString whyNotOpened(const SerialLink &link)
{
    return link.openFailure() ? portErrorText(*link.openFailure()) : QString();
}

// A pseudo-terminal that is this process's own terminal while it lives: it stands in as standard
// input, as it would for a program started from a terminal.
class OwnTerminal
{
public:
    OwnTerminal()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        m_savedInput = ::dup(STDIN_FILENO);
        ::dup2(m_slave, STDIN_FILENO);
    }
    ~OwnTerminal()
    {
        if (m_savedInput >= 0) {
            ::dup2(m_savedInput, STDIN_FILENO);
            ::close(m_savedInput);
        }
        ::close(m_slave);
        ::close(m_master);
    }
    QString path() const { return m_path; }

private:
    int m_master = -1;
    int m_slave = -1;
    int m_savedInput = -1;
    QString m_path;
};

// Whether the driver holds at least count received bytes for the link's port within timeoutMs,
// asked of the port's descriptor. No event loop runs meanwhile, so the port object takes none of
// them.
bool driverHolds(const SerialLink &link, int count, int timeoutMs = 5000)
{
    const auto *port = link.findChild<QSerialPort *>();
    if (!port || !port->isOpen())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    int held = 0;
    while (::ioctl(port->handle(), FIONREAD, &held) == 0 && held < count && !deadline.hasExpired()) {
        pollfd pfd {port->handle(), POLLIN, 0};
        ::poll(&pfd, 1, int(deadline.remainingTime()));
    }
    return held >= count;
}

// Reports whether anything opened the watched files.
class OpenWatch
{
public:
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    bool watch(const QString &path)
    {
        return ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    bool sawOpen() const
    {
        char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

} // namespace

class TestSerial : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portNumberFromName_data();
    void portNumberFromName();
    void resolveDevice_data();
    void resolveDevice();
    void resolveName_data();
    void resolveName();
    void listedNameOpensItsOwnEntry();
    void opensTypedPaths_data();
    void opensTypedPaths();
    void opensPseudoTerminalOfSocatByItsPath();
    void systemConsoleIsNeitherOfferedNorOpened();

    void opensOnlySerialPorts_data();
    void opensOnlySerialPorts();
    void refusesPortWithoutPermission();
    void refusesPortLockedByAnotherProgram();
    void refusesPortReadByAnotherProgramWithoutLock();
    void namesHoldersAndHonoursLiveLockFiles_data();
    void namesHoldersAndHonoursLiveLockFiles();
    void retriedClaimNamesWhoHoldsItNow();
    void refusesPortHeldBySecondLink();
    void takesPortLeftInExclusiveModeByNobody();
    void enumeratorKeepsSystemOrderThenLinks();
    void enumeratorFollowsTheDeviceFolder();
    void systemPortsAreThoseSerialPortInfoLists();
    void ttyClassPortsKeepSerialPortsInDeviceOrder();

    void opensAt9600Eight_N_One();
    void reopensWithRememberedSettings();
    void refusesPortHeldByAnother();
    void writesEveryCodeAsOneByte();
    void writeOnClosedPortFails();
    void flushInputDiscardsWaitingBytes();
    void flushInputOnEmptyInput();
    void hangUpClosesOnceAndStaysIdle();

    void waitLastsAtLeastTheTimeAsked();
    void waitRunsQueuedEventsInside();
    void waitZeroProcessesEventsOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<VirtualPort> m_scanner;
};

void TestSerial::init()
{
    m_dev = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid());
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(m_scanner->isValid());
}

void TestSerial::cleanup()
{
    m_scanner.reset();
    m_dev.reset();
}

void TestSerial::portNumberFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::newRow("windows COM3") << "COM3" << "3";
    QTest::newRow("windows COM12") << "COM12" << "12";
    QTest::newRow("usb adapter") << "ttyUSB0" << "USB0";
    QTest::newRow("bluetooth") << "rfcomm0" << "omm0";
    QTest::newRow("three characters") << "COM" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSerial::portNumberFromName()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QCOMPARE(PortNaming::portNumberFromName(name), number);
}

void TestSerial::resolveDevice_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("device"); // relative to the device folder; empty: refused

    QTest::newRow("tty plus number") << "V0" << "ttyV0";
    QTest::newRow("tty preferred over an offered name") << "USB0" << "ttyUSB0";
    QTest::newRow("offered name by its tail") << "omm0" << "rfcomm0";
    QTest::newRow("offered name that is not there yet") << "3" << "COM3";
    QTest::newRow("entry not offered is not reached by its tail") << "out" << "";
    QTest::newRow("no such entry") << "V9" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("slash") << "V0/../x" << "";
    QTest::newRow("absolute path") << "/etc/passwd" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("hidden entry") << ".hidden" << "";
}

void TestSerial::resolveDevice()
{
    QFETCH(QString, number);
    QFETCH(QString, device);
    const QDir dir(m_dev->path());
    for (const char *entry : {"ttyUSB0", "xxxUSB0", "rfcomm0", "..hidden", "stdout"}) {
        QFile f(dir.filePath(QString::fromLatin1(entry)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const auto offered = [] { return QStringList{"COM3", "xxxUSB0", "rfcomm0"}; };
    const std::optional<QString> resolved = PortNaming::resolveDevice(m_dev->path(), number, offered);
    if (device.isEmpty())
        QVERIFY2(!resolved, qPrintable(resolved.value_or(QString())));
    else
        QCOMPARE(resolved.value_or(QString()), dir.filePath(device));
}

// A name the list offers is looked up before tty + port number; a typed absolute path is taken as
// it is when it stays in the device folder.
void TestSerial::resolveName_data()
{
    QTest::addColumn<QString>("name"); // "@" stands for the device folder
    QTest::addColumn<QString>("device"); // "@" stands for the device folder; empty: refused

    QTest::newRow("offered name before tty + number") << "tnt0" << "@/tnt0";
    QTest::newRow("offered name that is tty + number") << "ttyUSB0" << "@/ttyUSB0";
    QTest::newRow("name not offered goes by its number") << "xyzUSB0" << "@/ttyUSB0";
    QTest::newRow("offered name found by its number") << "xyzomm0" << "@/rfcomm0";
    QTest::newRow("name not offered, tty + number there") << "tnt1" << "@/tty1";
    QTest::newRow("nothing by that name or number") << "ttyNOPE3" << "";
    QTest::newRow("path in the folder") << "@/pts/4" << "@/pts/4";
    QTest::newRow("link path below the folder") << "@/serial/by-id/usb-Scanner-if00"
                                                << "@/serial/by-id/usb-Scanner-if00";
    QTest::newRow("path that comes back into the folder") << "@/serial/../ttyUSB0" << "@/ttyUSB0";
    QTest::newRow("path that leads out of the folder") << "@/../etc/passwd" << "";
    QTest::newRow("path outside the folder") << "/etc/passwd" << "";
    QTest::newRow("the folder itself") << "@/" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSerial::resolveName()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    const QString dir = m_dev->path();
    for (const char *entry : {"tnt0", "tty0", "tty1", "ttyUSB0", "rfcomm0"}) {
        QFile f(QDir(dir).filePath(QString::fromLatin1(entry)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    int asked = 0;
    const auto offered = [&asked] {
        ++asked;
        return QStringList{"ttyUSB0", "tnt0", "rfcomm0"};
    };
    name.replace(QLatin1Char('@'), dir);
    device.replace(QLatin1Char('@'), dir);
    const std::optional<QString> resolved = PortNaming::resolveName(dir, name, offered);
    if (device.isEmpty())
        QVERIFY2(!resolved, qPrintable(resolved.value_or(QString())));
    else
        QCOMPARE(resolved.value_or(QString()), device);
    QVERIFY(asked <= 1);
}

// The null-modem ports tnt0..tnt7 have no parent device in sysfs; /dev/tty0 exists beside them.
// Connecting to the listed tnt0 must open tnt0, not the entry "tty" + "0".
void TestSerial::listedNameOpensItsOwnEntry()
{
#ifdef Q_OS_LINUX
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    const QDir root(sys.path());
    QVERIFY(root.mkpath(QStringLiteral("devices/virtual/tty/tnt0")));
    QVERIFY(root.mkpath(QStringLiteral("class/tty")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("devices/virtual/tty/tnt0")),
                        root.filePath(QStringLiteral("class/tty/tnt0"))));
    const QString ttyClass = root.filePath(QStringLiteral("class/tty"));
    const PortEnumerator ports(m_dev->path(), [ttyClass] { return PortEnumerator::ttyClassPorts(ttyClass); });

    VirtualPort nullModem(m_dev->path(), QStringLiteral("tnt0"));
    VirtualPort tty0Like(m_dev->path(), QStringLiteral("tty0"));
    QVERIFY(ports.portNames().contains(QStringLiteral("tnt0")));

    SerialLink link{PortEnumerator(ports)};
    link.setPortName(QStringLiteral("tnt0"));
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
    QVERIFY(nullModem.isOpenedByPeer());
    QVERIFY(!tty0Like.isOpenedByPeer());
    link.close();

    // A typed name that is not offered still goes by its port number.
    link.setPortName(QStringLiteral("xyz0"));
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
    QVERIFY(tty0Like.isOpenedByPeer());
#else
    QSKIP("sysfs is Linux's");
#endif
}

// Paths typed into the port list: those that stay in the device folder and lead to a port open;
// everything else is refused with a reason that names it.
void TestSerial::opensTypedPaths_data()
{
    QTest::addColumn<QString>("name"); // "@": the device folder, "PTS": the scanner's /dev/pts path
    QTest::addColumn<bool>("inDev"); // the device folder is /dev itself
    QTest::addColumn<int>("reason"); // -1: opens
    QTest::addColumn<QString>("told"); // part of the reason in words

    QTest::newRow("link in the folder by its path") << "@/ttyV0" << false << -1 << "";
    QTest::newRow("by-id link below the folder") << "@/serial/by-id/usb-Scanner-if00" << false << -1 << "";
    QTest::newRow("pseudo-terminal by its path") << "PTS" << true << -1 << "";
    QTest::newRow("pseudo-terminal outside the folder")
        << "PTS" << false << int(Reason::OutsideDeviceFolder) << "is not in the device folder";
    QTest::newRow("path that leads out") << "@/../ttyV0" << false << int(Reason::OutsideDeviceFolder)
                                         << "is not in the device folder";
    QTest::newRow("missing path") << "@/pts/99" << false << int(Reason::NoSuchPort) << "does not exist";
    QTest::newRow("plain file") << "@/notes" << false << int(Reason::NotSerialPort) << "is not a serial port";
    QTest::newRow("null device") << "/dev/null" << true << int(Reason::NotSerialPort) << "is not a serial port";
    QTest::newRow("controlling terminal") << "/dev/tty" << true << int(Reason::NotSerialPort) << "is not a serial port";
    QTest::newRow("multiplexer") << "/dev/ptmx" << true << int(Reason::NotSerialPort) << "is not a serial port";
    QTest::newRow("console device") << "/dev/console" << true << int(Reason::NotSerialPort) << "is not a serial port";
    QTest::newRow("virtual console") << "/dev/tty1" << true << int(Reason::NotSerialPort) << "is not a serial port";
    QTest::newRow("nothing typed") << "" << false << int(Reason::NoPortName) << "No port is chosen";
    QTest::newRow("three characters") << "COM" << false << int(Reason::NotSerialPort) << "COM is not a serial port";
}

void TestSerial::opensTypedPaths()
{
    QFETCH(QString, name);
    QFETCH(bool, inDev);
    QFETCH(int, reason);
    QFETCH(QString, told);
    const QDir dir(m_dev->path());
    QVERIFY(dir.mkpath(QStringLiteral("serial/by-id")));
    QVERIFY(QFile::link(QStringLiteral("../../ttyV0"), dir.filePath(QStringLiteral("serial/by-id/usb-Scanner-if00"))));
    QFile notes(dir.filePath(QStringLiteral("notes")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    name.replace(QStringLiteral("PTS"), QFile::symLinkTarget(m_scanner->linkPath()));
    name.replace(QLatin1Char('@'), m_dev->path());

    // No consoles file: what this machine's console is must not change the answers.
    SerialLink link(PortEnumerator(inDev ? QStringLiteral("/dev") : m_dev->path(), {}, QString()));
    link.setPortName(name);
    if (reason < 0) {
        QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
        QVERIFY(m_scanner->isOpenedByPeer());
        return;
    }
    QVERIFY(!link.open());
    QVERIFY(link.openFailure());
    QCOMPARE(int(link.openFailure()->reason), reason);
    QVERIFY2(whyNotOpened(link).contains(told), qPrintable(whyNotOpened(link)));
    QVERIFY2(whyNotOpened(link).startsWith(name) || whyNotOpened(link).contains(QStringLiteral(" %1 ").arg(name))
                 || name.isEmpty(),
             qPrintable(whyNotOpened(link)));
    QVERIFY(!m_scanner->isOpenedByPeer());
}

// socat keeps both sides of the pseudo-terminals it makes open; as their far end it holds no
// share of what the program reads, so its /dev/pts path, as it prints it, connects.
void TestSerial::opensPseudoTerminalOfSocatByItsPath()
{
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QSKIP("socat is not installed");
    QProcess socat;
    socat.setProcessChannelMode(QProcess::MergedChannels);
    socat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                          QStringLiteral("pty,raw,echo=0"), QStringLiteral("pty,raw,echo=0")});
    QStringList paths;
    QByteArray said;
    while (paths.size() < 2 && socat.waitForReadyRead(5000)) {
        said += socat.readAll();
        paths.clear();
        for (const QByteArray &line : said.split('\n')) {
            if (line.contains("PTY is "))
                paths << QString::fromLocal8Bit(line.mid(line.indexOf("PTY is ") + 7).trimmed());
        }
    }
    QCOMPARE(paths.size(), 2);

    SerialLink link(PortEnumerator(QStringLiteral("/dev"), {}));
    link.setPortName(paths.first());
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));

    // What another program sends through the pair arrives.
    QFile other(paths.last());
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(other.write("12345\r"), 6);
    QTRY_COMPARE(unreadBytes(link), 6);
    QCOMPARE(link.read(), QByteArray("12345\r"));
    link.close();
    socat.kill();
    socat.waitForFinished();
}

// A server's kernel console on a serial port: the kernel lists it in /proc/consoles, here in a
// file of the test's own.
void TestSerial::systemConsoleIsNeitherOfferedNorOpened()
{
    VirtualPort other(m_dev->path(), QStringLiteral("ttyV1"));
    struct stat console {};
    QCOMPARE(::stat(QFile::encodeName(m_scanner->linkPath()).constData(), &console), 0);
    QTemporaryFile consoles;
    QVERIFY(consoles.open());
    consoles.write(QStringLiteral("tty0                 -WU (E  p  )    4:0\n"
                                  "ttyV0                -W- (EC p a)    %1:%2\n")
                       .arg(::major(console.st_rdev)).arg(::minor(console.st_rdev)).toLatin1());
    consoles.close();

    const PortEnumerator ports(m_dev->path(), [] { return QStringList{"ttyV0"}; }, consoles.fileName());
    QCOMPARE(ports.portNames(), QStringList{"ttyV1"});
    QCOMPARE(SystemConsoles::devices(consoles.fileName()).size(), 2);

    for (const QString &name : {m_scanner->linkName(), m_scanner->linkPath()}) {
        SerialLink link{PortEnumerator(ports)};
        link.setPortName(name);
        QVERIFY(!link.open());
        QCOMPARE(link.openFailure()->reason, Reason::SystemConsole);
        QVERIFY2(whyNotOpened(link).contains(QStringLiteral("is the system console")), qPrintable(whyNotOpened(link)));
        QVERIFY(!m_scanner->isOpenedByPeer());
    }
    SerialLink link{PortEnumerator(ports)};
    link.setPortName(QStringLiteral("ttyV1"));
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
}

// A device folder holding one pseudo-terminal link among things that are no serial port, some of
// them named so that their tails look like port numbers. Only the port opens; nothing else is
// opened at all, so no device is touched.
void TestSerial::opensOnlySerialPorts_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("reason"); // -1: opens

    QTest::newRow("pseudo-terminal link") << "V0" << -1;
    QTest::newRow("link to the program's own terminal") << "Own" << int(Reason::NotSerialPort);
    QTest::newRow("virtual console") << "1" << int(Reason::NotSerialPort);
    QTest::newRow("controlling terminal device") << "Tty" << int(Reason::NotSerialPort);
    QTest::newRow("console") << "Console" << int(Reason::NotSerialPort);
    QTest::newRow("pseudo-terminal multiplexer") << "Ptmx" << int(Reason::NotSerialPort);
    QTest::newRow("null device") << "Null" << int(Reason::NotSerialPort);
    QTest::newRow("regular file") << "File" << int(Reason::NotSerialPort);
    QTest::newRow("folder") << "Dir" << int(Reason::NotSerialPort);
    QTest::newRow("link that leads nowhere") << "Gone" << int(Reason::NoSuchPort);
    QTest::newRow("ttyout is not stdout") << "out" << int(Reason::NoSuchPort);
    QTest::newRow("ttyl is not full") << "l" << int(Reason::NoSuchPort);
    QTest::newRow("ttyx is not ptmx") << "x" << int(Reason::NoSuchPort);
    QTest::newRow("ttyp0 is not loop0") << "p0" << int(Reason::NoSuchPort);
    QTest::newRow("bad port number") << "../V0" << int(Reason::NotSerialPort);
}

void TestSerial::opensOnlySerialPorts()
{
    QFETCH(QString, number);
    QFETCH(int, reason);

    const QDir dir(m_dev->path());
    OwnTerminal own;
    QVERIFY(!own.path().isEmpty());
    QVERIFY(QFile::link(own.path(), dir.filePath(QStringLiteral("ttyOwn"))));
    // Device nodes of our own, so that an open would show on them and on nothing else; where
    // nodes cannot be made, links to the system's.
    struct Node
    {
        const char *name;
        unsigned major, minor;
        bool block;
        const char *system;
    };
    const Node nodes[] = {{"tty1", 4, 1, false, "/dev/tty1"},
                          {"ttyTty", 5, 0, false, "/dev/tty"},
                          {"ttyConsole", 5, 1, false, "/dev/console"},
                          {"ttyPtmx", 5, 2, false, "/dev/ptmx"},
                          {"ttyNull", 1, 3, false, "/dev/null"},
                          {"full", 1, 7, false, "/dev/full"},
                          {"ptmx", 5, 2, false, "/dev/ptmx"},
                          {"loop0", 7, 0, true, "/dev/loop0"}};
    OpenWatch opens;
    bool watching = true;
    for (const Node &node : nodes) {
        const QString path = dir.filePath(QString::fromLatin1(node.name));
        const mode_t type = node.block ? S_IFBLK : S_IFCHR;
        if (::mknod(QFile::encodeName(path).constData(), type | 0666, ::makedev(node.major, node.minor)) == 0) {
            watching = opens.watch(path) && watching;
        } else {
            watching = false;
            QVERIFY(QFile::link(QString::fromLatin1(node.system), path));
        }
    }
    QFile file(dir.filePath(QStringLiteral("ttyFile")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(dir.mkdir(QStringLiteral("ttyDir")));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/fd/1"), dir.filePath(QStringLiteral("stdout"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("vanished")), dir.filePath(QStringLiteral("ttyGone"))));
    watching = opens.watch(file.fileName()) && opens.watch(own.path()) && watching;

    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + number);
    const bool opened = link.open();
    if (reason < 0) {
        QVERIFY2(opened, qPrintable(whyNotOpened(link)));
        QVERIFY(m_scanner->isOpenedByPeer());
    } else {
        QVERIFY(!opened);
        QVERIFY(!link.isOpen());
        QVERIFY(link.openFailure());
        QCOMPARE(int(link.openFailure()->reason), reason);
    }
    if (!watching)
        QSKIP("device nodes need root; only the answers were checked");
    QVERIFY2(!opens.sawOpen(), "something other than the port was opened");
}

// Root opens any node, but not one on a file system mounted without devices. A user who owns the
// pseudo-terminal can take its permissions away.
void TestSerial::refusesPortWithoutPermission()
{
    const QString target = QFile::symLinkTarget(m_scanner->linkPath());
    const QString linkPath = QDir(m_dev->path()).filePath(QStringLiteral("ttyP0"));
    QString expectedGroup;
    std::unique_ptr<UnopenableNode> node;
    if (::geteuid() == 0) {
        node = std::make_unique<UnopenableNode>(QDir(m_dev->path()).filePath(QStringLiteral("nodev")), target);
        if (!node->isValid())
            QSKIP("cannot mount a file system without devices here");
        QVERIFY(QFile::link(node->path(), linkPath));
        expectedGroup = QStringLiteral("dialout");
    } else {
        QVERIFY(QFile::link(target, linkPath));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0), 0);
    }

    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("ttyP0"));
    QVERIFY(!link.open());
    QVERIFY(link.openFailure());
    QCOMPARE(link.openFailure()->reason, Reason::PermissionDenied);
    QCOMPARE(link.openFailure()->detail, expectedGroup);
    QVERIFY(!m_scanner->isOpenedByPeer());
}

// Another program holds the port with a lock only, as a second copy of this program would.
void TestSerial::refusesPortLockedByAnotherProgram()
{
    LockingProgram holder(m_scanner->linkPath());
    QVERIFY(holder.isHolding());
    const int baudBefore = m_scanner->baudRate();
    QVERIFY(baudBefore != 9600);

    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(!link.open());
    QVERIFY(link.openFailure());
    QCOMPARE(link.openFailure()->reason, Reason::HeldByOther);
    QCOMPARE(link.openFailure()->detail, QStringLiteral("flock"));
    // The holder's line settings stay as they were: the port was not configured.
    QCOMPARE(m_scanner->baudRate(), baudBefore);

    holder.end();
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
}

// A terminal program's read loop holds the port with neither a lock nor exclusive mode; both
// would read, and the scanned codes would be split between them.
void TestSerial::refusesPortReadByAnotherProgramWithoutLock()
{
    ReadingProgram reader(m_scanner->linkPath());
    QVERIFY(reader.isReading());

    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(m_scanner->linkName());
    QVERIFY(!link.open());
    QVERIFY(link.openFailure());
    QCOMPARE(link.openFailure()->reason, Reason::HeldByOther);
    QCOMPARE(link.openFailure()->detail, QStringLiteral("cat"));
    QVERIFY2(whyNotOpened(link).contains(QStringLiteral("in use by another program: cat")),
             qPrintable(whyNotOpened(link)));

    reader.end();
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
}

// A claim tried again while the user closes other programs (the wait for a returning scanner)
// looks at the last holders first: while one of them holds the port it is named, and once they
// have all gone a holder that came meanwhile is found and named, and once that one goes the port
// opens.
void TestSerial::retriedClaimNamesWhoHoldsItNow()
{
    std::optional<ReadingProgram> first(std::in_place, m_scanner->linkPath());
    QVERIFY(first->isReading());
    SerialLink link(PortEnumerator(m_dev->path(), {}));
    link.setPortName(m_scanner->linkName());
    QVERIFY(!link.open());
    QCOMPARE(link.openFailure()->reason, Reason::HeldByOther);
    QCOMPARE(link.openFailure()->detail, QStringLiteral("cat"));

    std::optional<LockingProgram> second(std::in_place, m_scanner->linkPath());
    QVERIFY(second->isHolding());
    QVERIFY(!link.open());
    QVERIFY2(link.openFailure()->detail.startsWith(QStringLiteral("cat")), qPrintable(link.openFailure()->detail));

    first.reset();
    QVERIFY(!link.open());
    QCOMPARE(link.openFailure()->reason, Reason::HeldByOther);
    QVERIFY2(!link.openFailure()->detail.isEmpty() && !link.openFailure()->detail.contains(QStringLiteral("cat")),
             qPrintable(link.openFailure()->detail));

    second.reset();
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
}

// What holds the port, made for real: a lock file in the system's lock folder, in the forms
// programs write, naming a live or an ended process, and a program reading the port beside it.
// A port held is refused, naming the holders, with the lock file left as it was; a lock file of an ended process, or of a program that no longer runs
// under its id, is taken over by the port's own open and gone after the close.
void TestSerial::namesHoldersAndHonoursLiveLockFiles_data()
{
    QTest::addColumn<QByteArray>("lock"); // {pid}, {pid10} (ten columns), {host}
    QTest::addColumn<bool>("lockNamesDevice"); // LCK..pts_N instead of the serial port object's name
    QTest::addColumn<bool>("ownerLives");      // the id is sleep's, else an ended process's
    QTest::addColumn<bool>("reader");          // cat reads the port too
    QTest::addColumn<QString>("holders");      // {pid}: sleep's id; empty: the port opens

    const QString sleeper = QStringLiteral("sleep (PID {pid})");
    QTest::newRow("ten columns, process lives")
        << QByteArray("{pid10}\n") << false << true << false << sleeper;
    QTest::newRow("ten columns, process ended")
        << QByteArray("{pid10}\n") << false << false << false << QString();
    QTest::newRow("id alone, process lives")
        << QByteArray("{pid}") << false << true << false << sleeper;
    QTest::newRow("id alone, process ended")
        << QByteArray("{pid}") << false << false << false << QString();
    QTest::newRow("id, name and user on one line, process lives")
        << QByteArray("{pid10} sleep root\n") << false << true << false << sleeper;
    QTest::newRow("id, program, host, program lives")
        << QByteArray("{pid}\nsleep\n{host}\n") << false << true << false << sleeper;
    QTest::newRow("id, program, host, process ended")
        << QByteArray("{pid}\nvarnox-manager\n{host}\n") << false << false << false << QString();
    QTest::newRow("id, program, host, id now another program's")
        << QByteArray("{pid}\nvarnox-manager\n{host}\n") << false << true << false << QString();
    QTest::newRow("named after the device, process lives")
        << QByteArray("{pid10}\n") << true << true << false << sleeper;
    QTest::newRow("lock file of a live process, and a reader")
        << QByteArray("{pid10}\n") << false << true << true << sleeper + QStringLiteral(", cat");
}

void TestSerial::namesHoldersAndHonoursLiveLockFiles()
{
    QFETCH(QByteArray, lock);
    QFETCH(bool, lockNamesDevice);
    QFETCH(bool, ownerLives);
    QFETCH(bool, reader);
    QFETCH(QString, holders);

    QProcess sleeper;
    qint64 owner = 0;
    if (ownerLives) {
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());
        owner = sleeper.processId();
    } else {
        const pid_t ended = ::fork();
        if (ended == 0)
            ::_exit(0);
        QVERIFY(ended > 0);
        QCOMPARE(::waitpid(ended, nullptr, 0), ended);
        owner = ended;
    }
    const auto endSleeper = qScopeGuard([&] {
        sleeper.kill();
        sleeper.waitForFinished();
    });

    const QString lockDir = QStringLiteral("/var/lock");
    const QString device = QFileInfo(m_scanner->linkPath()).canonicalFilePath();
    const QString lockName = lockNamesDevice ? device.mid(5) : m_scanner->linkPath();
    QFile lockFile(lockDir + QStringLiteral("/LCK..") + QString(lockName).replace(u'/', u'_'));
    const auto removeLockFile = qScopeGuard([&] { lockFile.remove(); });
    const QFileInfo lockDirInfo(lockDir);
    if (!lockDirInfo.isDir() || !lockDirInfo.isWritable())
        QSKIP("no writable lock folder");
    lock.replace("{pid10}", QByteArray::number(owner).rightJustified(10))
        .replace("{pid}", QByteArray::number(owner))
        .replace("{host}", QSysInfo::machineHostName().toLatin1());
    QVERIFY(lockFile.open(QIODevice::WriteOnly));
    QCOMPARE(lockFile.write(lock), lock.size());
    lockFile.close();
    std::optional<ReadingProgram> cat;
    if (reader) {
        cat.emplace(m_scanner->linkPath());
        QVERIFY(cat->isReading());
    }
    const auto lockContents = [&] {
        QFile file(lockFile.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    SerialLink link(PortEnumerator(m_dev->path(), {}));
    link.setPortName(m_scanner->linkName());
    if (!holders.isEmpty()) {
        QVERIFY(!link.open());
        QCOMPARE(link.openFailure()->reason, Reason::HeldByOther);
        QCOMPARE(link.openFailure()->detail, QString(holders).replace(QStringLiteral("{pid}"),
                                                                       QString::number(owner)));
        QVERIFY(reader || !m_scanner->isOpenedByPeer());
        QCOMPARE(lockContents(), lock);
        return;
    }
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
    // Taken over: the file now names this process, and goes with the close.
    QCOMPARE(lockContents().split('\n').at(0).trimmed().toLongLong(), qint64(::getpid()));
    link.close();
    QVERIFY(!lockFile.exists());
}

void TestSerial::refusesPortHeldBySecondLink()
{
    SerialLink first(PortEnumerator(m_dev->path()));
    first.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(first.open());
    // The terminal is in exclusive mode, so no other user opens it at all.
    const int probe = ::open(QFile::encodeName(m_scanner->linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int exclusive = 0;
    if (probe >= 0) {
        QCOMPARE(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
        ::close(probe);
    }
    QVERIFY(probe < 0 || exclusive);

    SerialLink second(PortEnumerator(m_dev->path()));
    second.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(!second.open());
    QVERIFY(second.openFailure());
    QCOMPARE(second.openFailure()->reason, Reason::HeldByOther);
    QVERIFY(first.isOpen());

    first.close();
    QVERIFY2(second.open(), qPrintable(whyNotOpened(second)));
    QVERIFY(!first.open());
    QCOMPARE(first.openFailure()->reason, Reason::HeldByOther);
}

// A pseudo-terminal keeps exclusive mode after its holder died without leaving it, as long as the
// far side is open; nobody holds it then, so it opens.
void TestSerial::takesPortLeftInExclusiveModeByNobody()
{
    const int fd = ::open(QFile::encodeName(m_scanner->linkPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::ioctl(fd, TIOCEXCL), 0);
    ::close(fd);

    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    if (::geteuid() != 0) {
        QVERIFY(!link.open());
        QSKIP("only root may open a terminal in exclusive mode");
    }
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
}

void TestSerial::enumeratorKeepsSystemOrderThenLinks()
{
    VirtualPort second(m_dev->path(), QStringLiteral("ttyV1"));
    const QDir dir(m_dev->path());
    // Neither a plain file nor a link to one is a port.
    QFile plain(dir.filePath(QStringLiteral("ttyPlain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(plain.fileName(), dir.filePath(QStringLiteral("ttyToFile"))));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent"), dir.filePath(QStringLiteral("ttyDangling"))));

    PortEnumerator enumerator(m_dev->path(), [] { return QStringList{"COM3", "COM1"}; });
    const QStringList expected{"COM3", "COM1", "ttyV0", "ttyV1"};
    QCOMPARE(enumerator.portNames(), expected);
    QCOMPARE(enumerator.portNames(), expected);
}

void TestSerial::enumeratorFollowsTheDeviceFolder()
{
    PortEnumerator enumerator(m_dev->path(), {});
    QCOMPARE(enumerator.portNames(), QStringList{"ttyV0"});
    m_scanner->removeLink();
    QCOMPARE(enumerator.portNames(), QStringList{});
}

// The system's list is read from sysfs directly; on this machine it must be QSerialPortInfo's.
void TestSerial::systemPortsAreThoseSerialPortInfoLists()
{
    QStringList expected;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        expected << port.portName();
    QCOMPARE(PortEnumerator::systemPortNames(), expected);
}

// A sysfs tree as the kernel lays it out: class entries link to the devices, a port's parent
// device is its "device" link, that device's driver its "driver" link.
void TestSerial::ttyClassPortsKeepSerialPortsInDeviceOrder()
{
#ifdef Q_OS_LINUX
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    const QDir root(sys.path());
    QVERIFY(root.mkpath(QStringLiteral("class/tty")));
    const auto addTty = [&](const QString &parent, const QString &name, const QString &driver,
                            const QByteArray &type) {
        const QString device = parent + QStringLiteral("/tty/") + name;
        QVERIFY(root.mkpath(device));
        if (!driver.isEmpty()) {
            QVERIFY(root.mkpath(QStringLiteral("drivers/") + driver));
            const QString driverLink = root.filePath(parent + QStringLiteral("/driver"));
            if (!QFileInfo::exists(driverLink))
                QVERIFY(QFile::link(root.filePath(QStringLiteral("drivers/") + driver), driverLink));
            QVERIFY(QFile::link(root.filePath(parent), root.filePath(device + QStringLiteral("/device"))));
        }
        if (!type.isNull()) {
            QFile file(root.filePath(device + QStringLiteral("/type")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(type + '\n');
        }
        QVERIFY(QFile::link(root.filePath(device), root.filePath(QStringLiteral("class/tty/") + name)));
    };
    addTty(QStringLiteral("devices/pnp0/00:04"), QStringLiteral("ttyS0"), QStringLiteral("serial"), "4");
    // Slots of the 8250 driver: only one with a UART behind it.
    addTty(QStringLiteral("devices/platform/serial8250"), QStringLiteral("ttyS1"), QStringLiteral("serial8250"), "0");
    addTty(QStringLiteral("devices/platform/serial8250"), QStringLiteral("ttyS2"), QStringLiteral("serial8250"), "4");
    addTty(QStringLiteral("devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0"), QStringLiteral("ttyUSB0"),
           QStringLiteral("usbserial"), QByteArray());
    // Without a parent device only the Bluetooth, null-modem and gadget ports count.
    for (const char *name : {"tty0", "ptmx", "console", "rfcomm0", "rfcomm256", "tnt0", "ttyGS0"})
        addTty(QStringLiteral("devices/virtual"), QString::fromLatin1(name), QString(), QByteArray());

    const QStringList inDeviceOrder{"ttyUSB0", "ttyS2", "ttyS0", "rfcomm0", "tnt0", "ttyGS0"};
    QCOMPARE(PortEnumerator::ttyClassPorts(root.filePath(QStringLiteral("class/tty"))), inDeviceOrder);
    QCOMPARE(PortEnumerator::ttyClassPorts(root.filePath(QStringLiteral("missing"))), QStringList());
#else
    QSKIP("sysfs is Linux's");
#endif
}

void TestSerial::opensAt9600Eight_N_One()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
    QVERIFY(link.isOpen());
    QVERIFY(m_scanner->isOpenedByPeer());
    QCOMPARE(m_scanner->baudRate(), 9600);
    QVERIFY(m_scanner->isRaw8N1());
    link.close();
    QVERIFY(!link.isOpen());
    QTRY_VERIFY(!m_scanner->isOpenedByPeer());
}

void TestSerial::reopensWithRememberedSettings()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(link.open());
    link.close();
    QVERIFY(link.open());
    QVERIFY(m_scanner->isOpenedByPeer());
    QCOMPARE(m_scanner->baudRate(), 9600);
    QVERIFY(m_scanner->isRaw8N1());
}

void TestSerial::refusesPortHeldByAnother()
{
    QSerialPort holder(m_scanner->linkPath());
    QVERIFY(holder.open(QIODevice::ReadWrite));

    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(!link.open());
    QVERIFY(!link.isOpen());
    QVERIFY(!whyNotOpened(link).isEmpty());
    QVERIFY(link.openFailure());
    QCOMPARE(link.openFailure()->reason, Reason::HeldByOther);

    holder.close();
    QVERIFY2(link.open(), qPrintable(whyNotOpened(link)));
}

void TestSerial::writesEveryCodeAsOneByte()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(link.open());
    const QByteArray bytes("A\x00\x82\x02\x03\r\xff", 7);
    QVERIFY(link.write(bytes));
    QVERIFY(m_scanner->waitForBytes(bytes.size()));
    QCOMPARE(m_scanner->received().toHex(' '), bytes.toHex(' '));
}

void TestSerial::writeOnClosedPortFails()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    QVERIFY(!link.write("x"));
    QCOMPARE(unreadBytes(link), 0);
    QCOMPARE(link.read(), QByteArray());
}

void TestSerial::flushInputDiscardsWaitingBytes()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(link.open());
    QVERIFY(m_scanner->send("12345\r\n"));
    QTRY_COMPARE(unreadBytes(link), 7);
    // More bytes that the driver holds but the port object has not taken yet.
    QVERIFY(m_scanner->send("678\r"));
    QVERIFY(driverHolds(link, 4));
    QCOMPARE(unreadBytes(link), 7);
    FlushInput(link);
    QCOMPARE(unreadBytes(link), 0);
    // What the driver held is gone too: it never reaches the port object.
    QVERIFY(nothingHappensWithin(50, [&] { return unreadBytes(link) != 0; }));

    QVERIFY(m_scanner->send("9"));
    QTRY_COMPARE(unreadBytes(link), 1);
    QCOMPARE(link.read(), QByteArray("9"));
}

void TestSerial::flushInputOnEmptyInput()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    FlushInput(link); // closed: nothing happens
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(link.open());
    FlushInput(link);
    QCOMPARE(unreadBytes(link), 0);
    QVERIFY(link.isOpen());
}

void TestSerial::hangUpClosesOnceAndStaysIdle()
{
    SerialLink link(PortEnumerator(m_dev->path()));
    link.setPortName(QStringLiteral("tty") + m_scanner->portNumber());
    QVERIFY(link.open());
    QSignalSpy lost(&link, &SerialLink::deviceLost);

    m_scanner->hangUp();
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!link.isOpen());

    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(1000); // the window over which CPU time is measured
    QCOMPARE(lost.count(), 1);
    // A port left open on a hung-up device reports errors in a tight loop: a whole core.
    QVERIFY2(processCpuMs() - cpuBefore < 100,
             qPrintable(QStringLiteral("%1 ms CPU in 1 s").arg(processCpuMs() - cpuBefore)));
}

void TestSerial::waitLastsAtLeastTheTimeAsked()
{
    for (int ms : {1, 50, 200}) {
        QElapsedTimer clock;
        clock.start();
        WaitMilliseconds(ms);
        QVERIFY2(clock.elapsed() >= ms, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(clock.elapsed() < ms + 1000);
    }
}

void TestSerial::waitRunsQueuedEventsInside()
{
    bool ran = false;
    QElapsedTimer clock;
    clock.start();
    qint64 ranAt = -1;
    QTimer::singleShot(50, [&] {
        ran = true;
        ranAt = clock.elapsed();
    });
    const qint64 cpuBefore = processCpuMs();
    WaitMilliseconds(300);
    QVERIFY(ran);
    QVERIFY(ranAt < 300);
    QVERIFY(clock.elapsed() >= 300);
    QVERIFY2(processCpuMs() - cpuBefore < 60, "the wait spins");
}

void TestSerial::waitZeroProcessesEventsOnce()
{
    bool ran = false;
    QMetaObject::invokeMethod(this, [&] { ran = true; }, Qt::QueuedConnection);
    WaitMilliseconds(0);
    QVERIFY(ran);
}

QTEST_MAIN(TestSerial)
#include "tst_serial.moc"
