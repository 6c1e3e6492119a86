// DATA.TXT under load and when the disk fails: a long list of scanned codes, received over the
// port, goes into the file byte for byte, and a save that fails (file size limit, a disk that fills
// up during the write, a read-only folder) shows its notice, leaves the file as it was and keeps
// the list, so the next save after the cause is gone writes everything.
#include "NothingHappens.h"
#include "ProgramFixture.h"
#include "ReceiverStart.h"
#include "RX.h"
#include "SerialLink.h"
#include "VirtualPort.h"
#include "WidgetActions.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int CodeCount = 10000;

// Codes of 1 to 20 bytes: digits, letters, Code 39 signs, a tab and 8-bit bytes; never a
// carriage return or line feed, which end a code.
QList<QByteArray> scannedCodes()
{
    QByteArray alphabet("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%\t");
    for (int byte = 0xA0; byte <= 0xFF; ++byte)
        alphabet.append(char(byte));
    QList<QByteArray> codes;
    codes.reserve(CodeCount);
    for (int i = 0; i < CodeCount; ++i) {
        QByteArray code;
        for (int j = 0; j < 1 + (i * 7) % 20; ++j)
            code.append(alphabet.at((i * 31 + j * 17) % alphabet.size()));
        codes.append(code);
    }
    return codes;
}

// A small tmpfs on a folder of its own, for a disk that fills up or turns read-only. Only a
// process allowed to mount (root, in practice) gets one.
class ScratchDisk
{
public:
    ScratchDisk(const QString &path, int sizeKb) : m_path(path)
    {
        m_mounted = QDir().mkpath(path)
                    && ::mount("varnox-test", QFile::encodeName(path).constData(), "tmpfs", 0,
                               options(sizeKb).constData()) == 0;
    }
    ~ScratchDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    bool remount(int sizeKb, bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("varnox-test", QFile::encodeName(m_path).constData(), "tmpfs", flags,
                       options(sizeKb).constData()) == 0;
    }

private:
    static QByteArray options(int sizeKb) { return "size=" + QByteArray::number(sizeKb) + "k"; }

    QString m_path;
    bool m_mounted = false;
};

// A limit on the size of files this process writes; writes beyond it fail with EFBIG.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    bool isSet() const { return m_set; }
    void lift()
    {
        if (!m_set)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_oldHandler);
        m_set = false;
    }

private:
    rlimit m_before {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

class TestDataFiles : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tenThousandCodesAppended();
    void failedAppendKeepsTheList_data();
    void failedAppendKeepsTheList();
    void notAFileIsLeftAlone_data();
    void notAFileIsLeftAlone();
    void failedFirstSaveLeavesNoFile();

private:
    // Opens the scan data window on folder and sends every code through the port, in pieces cut
    // anywhere, each taken by the window before the next goes.
    std::unique_ptr<RX> receiveAllCodes(const QString &folder);
    void append(RX &rx);
    std::unique_ptr<RX> receiveOneCode();

    QList<QByteArray> m_codes;
    QByteArray m_listBytes; // what the list holds after receiving every code
    QByteArray m_block;     // what one save appends
};

void TestDataFiles::initTestCase()
{
    m_codes = scannedCodes();
    for (const QByteArray &code : std::as_const(m_codes))
        m_listBytes += code + "\r\n";
    // Every entry is its code, CR and LF; a save writes them with the last LF left out, then CR LF.
    m_block = m_listBytes.chopped(1) + "\r\n";
}

void TestDataFiles::init()
{
    startProgram();
}

void TestDataFiles::cleanup()
{
    stopProgram();
}

std::unique_ptr<RX> TestDataFiles::receiveAllCodes(const QString &folder)
{
    auto rx = std::make_unique<RX>(m_ric->session(), RX::Mode::Serial, folder, m_ric.get());
    rx->show();
    if (!waitForReceiverStart(*rx))
        return rx; // the callers check the entries
    constexpr int Piece = 997;
    for (qsizetype at = 0; at < m_listBytes.size(); at += Piece) {
        const QByteArray piece = m_listBytes.mid(at, Piece);
        if (!m_scanner->send(piece))
            return rx;
        const int codesSoFar = int(m_listBytes.left(at + piece.size()).count('\r'));
        if (!QTest::qWaitFor([&] { return rx->entryCount() == codesSoFar; }, 5000))
            return rx;
    }
    return rx;
}

void TestDataFiles::append(RX &rx)
{
    m_boxes->answer(QMessageBox::Yes);
    click(rx, "Command1");
}

void TestDataFiles::tenThousandCodesAppended()
{
    const QString path = QDir(m_data->path()).filePath(QStringLiteral("DATA.TXT"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\r\r\n");
    old.close();

    auto rx = receiveAllCodes(m_data->path());
    QCOMPARE(rx->entryCount(), CodeCount);
    QVERIFY(rx->listBytes() == m_listBytes);
    QTRY_COMPARE(shownRows(*rx, "Text1").size(), CodeCount);

    append(*rx);
    QCOMPARE(m_boxes->texts(), QStringList{"Append to file DATA.TXT file ?"});
    const QByteArray written = fileBytes(path);
    QCOMPARE(written.size(), 6 + m_block.size());
    QVERIFY(written == "old\r\r\n" + m_block);
}

void TestDataFiles::failedAppendKeepsTheList_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit reached half way") << "limit" << "File too large";
    QTest::newRow("disk fills up half way") << "full" << "No space left on device";
    QTest::newRow("read-only folder") << "read-only" << "Read-only file system";
}

void TestDataFiles::failedAppendKeepsTheList()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);

    QString folder = m_data->path();
    std::unique_ptr<ScratchDisk> disk;
    if (cause != "limit") {
        folder = QDir(m_data->path()).filePath(QStringLiteral("disk"));
        // Room for the old content and part of the block.
        disk = std::make_unique<ScratchDisk>(folder, int(m_block.size() / 2 / 1024));
        if (!disk->isMounted())
            QSKIP("mounting a scratch file system needs root");
    }
    const QString path = QDir(folder).filePath(QStringLiteral("DATA.TXT"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\r\r\n");
    old.close();
    if (cause == "read-only")
        QVERIFY(disk->remount(1024, true));

    auto rx = receiveAllCodes(folder);
    QCOMPARE(rx->entryCount(), CodeCount);

    {
        std::unique_ptr<FileSizeLimit> limit;
        if (cause == "limit") {
            limit = std::make_unique<FileSizeLimit>(6 + m_block.size() / 2);
            QVERIFY(limit->isSet());
        }
        m_boxes->answer(QMessageBox::Ok);
        append(*rx);
    }
    QCOMPARE(m_boxes->seen().size(), 2);
    const MessageBoxAnswerer::Seen notice = m_boxes->seen().at(1);
    QCOMPARE(notice.title, QStringLiteral("VARNOX"));
    QVERIFY2(notice.text.startsWith("DATA.TXT could not be written: "), qPrintable(notice.text));
    QVERIFY2(notice.text.contains(reason, Qt::CaseInsensitive), qPrintable(notice.text));
    QCOMPARE(fileBytes(path), QByteArray("old\r\r\n"));
    QCOMPARE(rx->entryCount(), CodeCount);
    QVERIFY(rx->listBytes() == m_listBytes);
    QTRY_COMPARE(shownRows(*rx, "Text1").size(), CodeCount);

    // Once there is room again, the same list is saved whole.
    if (disk)
        QVERIFY(disk->remount(4096, false));
    m_boxes->reset();
    append(*rx);
    QCOMPARE(m_boxes->texts(), QStringList{"Append to file DATA.TXT file ?"});
    QVERIFY(fileBytes(path) == "old\r\r\n" + m_block);
}

std::unique_ptr<RX> TestDataFiles::receiveOneCode()
{
    auto rx = std::make_unique<RX>(m_ric->session(), RX::Mode::Serial, m_data->path(), m_ric.get());
    rx->show();
    // The callers check the count: a code that did not arrive fails them there.
    if (waitForReceiverStart(*rx) && m_scanner->send("123\r"))
        (void)QTest::qWaitFor([&] { return rx->entryCount() == 1; }, 5000);
    return rx;
}

// Something under the name that is not a file is neither opened nor written: a named pipe with a
// reader waiting, a folder, a link to a device (a pseudo-terminal, whose far side would see every
// byte), a socket with a server listening. The notice says why at once; the window never waits.
void TestDataFiles::notAFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "pipe" << "it is a named pipe, not a file";
    QTest::newRow("folder") << "folder" << "it is a folder, not a file";
    QTest::newRow("link to a device") << "device" << "it is a device, not a file";
    QTest::newRow("socket") << "socket" << "it is a socket, not a file";
}

void TestDataFiles::notAFileIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = QDir(m_data->path()).filePath(QStringLiteral("DATA.TXT"));
    const QByteArray name = QFile::encodeName(path);
    int pipeReader = -1;
    std::unique_ptr<VirtualPort> device;
    int server = -1;
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        pipeReader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(pipeReader >= 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(m_data->path()).mkdir(QStringLiteral("DATA.TXT")));
    } else if (kind == "device") {
        device = std::make_unique<VirtualPort>(m_data->path(), QStringLiteral("DATA.TXT"));
        QVERIFY(device->isValid());
    } else {
        server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(server, 1), 0);
    }
    const auto closeFiles = qScopeGuard([&] {
        for (int fd : {pipeReader, server})
            if (fd >= 0)
                ::close(fd);
    });

    auto rx = receiveOneCode();
    QCOMPARE(rx->entryCount(), 1);
    // The window's event loop runs throughout: the longest pause between ticks shows a freeze.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestPause = 0;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        longestPause = qMax(longestPause, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
        ++ticks;
    });
    ticker.start(20);
    m_boxes->answer(QMessageBox::Ok);
    append(*rx);
    QTRY_COMPARE(m_boxes->seen().size(), 2);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // A pause is measured at the tick that ends it: one more tick takes in the last one.
    const int ticksAtNotice = ticks;
    QTRY_VERIFY(ticks > ticksAtNotice);
    QVERIFY2(longestPause < 500, qPrintable(QString::number(longestPause)));

    QCOMPARE(m_boxes->seen().at(1).text, QStringLiteral("DATA.TXT could not be written: ") + reason);
    QCOMPARE(rx->entryCount(), 1);
    QCOMPARE(rx->listBytes().value_or("<none>"), QByteArray("123\r\n"));
    if (kind == "pipe") {
        char buffer[16];
        QCOMPARE(::read(pipeReader, buffer, sizeof buffer), ssize_t(0)); // 0: no writer ever came
    } else if (kind == "folder") {
        QVERIFY(QDir(path).isEmpty());
    } else if (kind == "device") {
        QVERIFY(nothingHappensWithin(
            50, [&] { return !device->received().isEmpty() || device->isOpenedByPeer(); }));
        QCOMPARE(device->received(), QByteArray());
        QVERIFY(!device->isOpenedByPeer());
    } else {
        QCOMPARE(::accept(server, nullptr, nullptr), -1); // nobody connected
    }
}

// The very first save fails (the file-size limit stops every byte): the file it created goes
// again, and the next save, once there is room, starts a new file with the whole list.
void TestDataFiles::failedFirstSaveLeavesNoFile()
{
    const QString path = QDir(m_data->path()).filePath(QStringLiteral("DATA.TXT"));
    auto rx = receiveOneCode();
    QCOMPARE(rx->entryCount(), 1);
    {
        FileSizeLimit limit(0);
        QVERIFY(limit.isSet());
        m_boxes->answer(QMessageBox::Ok);
        append(*rx);
    }
    QCOMPARE(m_boxes->seen().size(), 2);
    QVERIFY2(m_boxes->seen().at(1).text.contains("File too large"), qPrintable(m_boxes->seen().at(1).text));
    QVERIFY(!QFileInfo::exists(path));

    m_boxes->reset();
    append(*rx);
    QCOMPARE(m_boxes->texts(), QStringList{"Append to file DATA.TXT file ?"});
    QCOMPARE(fileBytes(path), QByteArray("123\r\r\n"));
}

QTEST_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
