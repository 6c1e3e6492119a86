// The virtual scanner as a process: its port link, what it prints for the program's packets, the
// codes it scans, the interface commands, the cable pulled and plugged in, the signals and its
// command line.
#include "BarcodeSymbol.h"
#include "NothingHappens.h"
#include "VscanProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Written out here rather than taken from the program's code, so that the test does not share a
// mistake with what it checks. Its 0A bytes also show whether the terminal changes line feeds on
// the way.
const QByteArray Preamble = QByteArray::fromHex("020102D00708AA0A0A0000000000035B");

// Frames as the program sends them, written out byte for byte.
QByteArray frame(const char *hexBytes)
{
    // Spaces between the hex digits are skipped by fromHex.
    return QByteArray::fromHex(hexBytes);
}
const QByteArray Restart = frame("02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 47");
const QByteArray Tab = frame("02 02 07 82 30 32 31 32 40 09 00 00 00 00 03 62");
const QByteArray Code39Minimum5 = frame("02 02 07 82 30 30 33 32 30 35 00 00 00 00 03 46");
const QByteArray CutFront = frame("02 02 06 82 30 32 33 34 30 00 00 00 00 00 03 78");
const QByteArray Digit0 = frame("02 02 05 82 31 30 34 38 00 00 00 00 00 00 03 A5");
const QByteArray Digit2 = frame("02 02 05 82 31 30 35 30 00 00 00 00 00 00 03 AC");
const QByteArray Prefix = frame("02 02 06 82 30 32 32 34 30 00 00 00 00 00 03 79");
const QByteArray LetterA = frame("02 02 05 82 31 30 36 35 00 00 00 00 00 00 03 A6");

// The program's pause before each frame, with room for the scheduler.
constexpr int FramePauseMs = 220;

// The program's end of the port, opened through the link like a serial port.
class ProgramSide
{
public:
    // Opens the port without reporting failure; tests ask isOpen(), and write() answers false
    // without a port. The object owns the descriptor, so its lifetime is the time the program has
    // the port open.
    explicit ProgramSide(const QString &path)
    {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, O_NONBLOCK
        // keeps reads and writes from hanging the test, and O_CLOEXEC keeps the descriptor out of
        // child processes, where it would hold the port open after this side closed it.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0) {
            // A new terminal is in line mode, which would spoil the bytes: a line feed written
            // here would leave as CR LF, breaking the preamble, and an arriving CR would turn into
            // a line feed. Echo would also return the scanner's codes to it as if the program had
            // sent them.
            termios tio {};
            ::tcgetattr(m_fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~ProgramSide()
    {
        // Closing is how a test ends the program's session, which is why several tests put this
        // object in a block of its own.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes) const
    {
        // A partial write counts as a failure, since the scanner would see a cut frame.
        return m_fd >= 0 && ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // The preamble, then each frame, each after the program's pause (the first send at once).
    bool send(const QList<QByteArray> &frames)
    {
        // The pause is due before a preamble too, because the scanner measures its gap from the
        // last frame of the send before. The exchange reads the flag and sets it in one step, so
        // just the first send of each object skips the sleep.
        if (std::exchange(m_sentBefore, true))
            QTest::qSleep(FramePauseMs);
        bool ok = write(Preamble);
        for (const QByteArray &f : frames) {
            QTest::qSleep(FramePauseMs);
            // The write stands first in the condition, so each frame goes out even after an
            // earlier one failed.
            ok = write(f) && ok;
        }
        return ok;
    }
    // What arrives until the text ends with CR LF count times, or the time runs out.
    QByteArray readLines(int count, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // m_received is kept between calls, so count is the total since the port was opened: after
        // readLines(1), a call of readLines(2) waits for one more line and returns both.
        while (m_received.count("\r\n") < count && !deadline.hasExpired()) {
            pollfd pfd {m_fd, POLLIN, 0};
            // Waits in steps of 20 ms so that the deadline is looked at regularly. This also means
            // an arrival can be noticed a little late, which the timing checks allow for.
            if (::poll(&pfd, 1, 20) > 0 && (pfd.revents & POLLIN)) {
                char buffer[256];
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0)
                    m_received.append(buffer, n);
            }
            // After a hang-up nothing more will come, so the loop ends at once instead of running
            // out its time. Data is read first, so bytes that arrived together with the hang-up
            // are kept.
            if (pfd.revents & POLLHUP)
                break;
        }
        return m_received;
    }
    // Whether the device went away under the open port.
    bool isHungUp(int timeoutMs = 3000) const
    {
        // A false answer takes the full time, which lets a test use a short timeout to show that
        // the port stays.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            pollfd pfd {m_fd, POLLIN, 0};
            ::poll(&pfd, 1, 20);
            // poll() reports POLLHUP and POLLERR whether or not they were asked for. Waiting data
            // alone does not count as a hang-up.
            if (pfd.revents & (POLLHUP | POLLERR))
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_sentBefore = false;
    QByteArray m_received;
};

// Code 128 symbols one under the other, as on a setup sheet: configuration ("init:" before the
// text) or data.
QImage symbolsPicture(const QStringList &symbols)
{
    // All in pixels. Each symbol takes 60 of height and 60 of gap, and one more gap closes the
    // picture: two symbols make 2 * 120 + 60 = 300, with bars starting at 60 and 180. The white
    // gaps keep neighbouring symbols apart.
    constexpr int Module = 3, Height = 60, Gap = 60;
    // The width is fixed: from the left margin of 60 at 3 pixels a module, 280 modules fit into
    // the 900 pixels. A longer text would run off the picture.
    QImage image(900, int(symbols.size()) * (Height + Gap) + Gap, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        // The mark "init:" is five characters long and is taken off before encoding; it chooses
        // the purpose and is not part of the symbol. Other text with a colon, such as "code39:X",
        // is encoded as it stands.
        const bool init = symbols.at(i).startsWith(QLatin1String("init:"));
        const BarcodeSymbol symbol = encodeCode128(symbols.at(i).mid(init ? 5 : 0).toLatin1(),
                                                   init ? SymbolPurpose::ReaderInitialisation : SymbolPurpose::Data);
        drawBarcode(painter, QRectF(60, Gap + i * (Height + Gap), Module * symbol.modules, Height), symbol);
    }
    return image;
}

bool isLinkToPty(const QString &path)
{
    // A fresh QFileInfo is made for each call, so polling this function sees the link as it is
    // now. The target must lie under /dev/pts/, where Linux puts pseudo-terminals.
    const QFileInfo info(path);
    return info.isSymLink() && info.symLinkTarget().startsWith(QLatin1String("/dev/pts/"));
}

} // namespace

// Each test starts the scanner as a separate process, plays the program's side through
// ProgramSide, and reads what the scanner prints. The two run at their own pace, so tests wait for
// a printed line or a hang-up before the next step, and time limits are lower bounds or generous
// deadlines.
class TestVscanTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decodesCommandsAndScansThroughTheModel();
    void reportsMalformedPacketsAndGoesOn();
    void nextSendTooSoonAfterACloseAndOpen();
    void scansWaitForTheProgramAndComeEvery();
    void scanFileAndDemo();
    void stopSignalRemovesTheLink_data();
    void stopSignalRemovesTheLink();
    void leavingSerialModeRemovesThePort_data();
    void leavingSerialModeRemovesThePort();
    void restartBringsThePortBack();
    void cablePulledAndPluggedInUnderAnotherLink();
    void signalsPullAndPlugTheCable();
    void refusesWhatItMayNotTouch_data();
    void refusesWhatItMayNotTouch();
    void replacesALinkLeftBehind();
    void readsASheet_data();
    void readsASheet();
    void badOptions_data();
    void badOptions();
    void helpDocumentsEveryOption();

private:
    // The folder that stands in for /dev. It is replaced for each test, so links and files of one
    // cannot disturb another.
    std::unique_ptr<QTemporaryDir> m_dev;
    QString m_link;
};

// Qt Test runs this before each test and before each row of a data-driven one. With the link in a
// temporary folder the tests need no rights in /dev.
void TestVscanTool::init()
{
    m_dev = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid());
    m_link = m_dev->filePath(QStringLiteral("ttyVSCAN0"));
}

void TestVscanTool::cleanup()
{
    // Deletes the folder with whatever a test left in it.
    m_dev.reset();
}

void TestVscanTool::decodesCommandsAndScansThroughTheModel()
{
    VscanProcess scanner(m_link, {QStringLiteral("--every"), QStringLiteral("100"), QStringLiteral("--state")});
    QVERIFY(scanner.start());
    QVERIFY(isLinkToPty(m_link));
    QVERIFY(scanner.waitFor("state cut: 0 from the front, 0 from the back"));
    ProgramSide program(m_link);
    QVERIFY(program.isOpen());
    QVERIFY(scanner.waitFor("port opened by a program"));

    // Each send() is one preamble and its frames, so three preambles are expected in the output
    // below. Together they set a Code 39 minimum of 5, a front cut of 02 and the prefix "A".
    QVERIFY(program.send({Code39Minimum5}));
    QVERIFY(program.send({CutFront, Digit0, Digit2}));
    QVERIFY(program.send({Prefix, LetterA}));
    QVERIFY(scanner.waitFor("prefix is now \"A\""));
    // Codes to scan go in through the scanner's standard input, one per line. Waiting for the
    // prefix first makes sure that the settings are in force for them.
    scanner.process().write("code39:1234\ncode39:1234567\n");
    QVERIFY(scanner.process().waitForBytesWritten(5000));
    const QByteArray received = program.readLines(1);
    // 1234 is below the minimum of 5 and sends nothing. 1234567 loses two characters, becoming
    // 34567, and gets the prefix. The first line on the port is therefore already that of the
    // second code.
    QVERIFY2(received == "A34567\r\n", qPrintable(scanner.output() + received));
    // The bytes on the port and the printed line travel by different ways, so the bytes may be
    // here before the print.
    QVERIFY(scanner.waitFor("sent \"A34567<CR><LF>\""));

    const QString out = scanner.output();
    QVERIFY2(out.contains("scan Code 39 \"1234\" held back: shorter than the Code 39 minimum length 5"), qPrintable(out));
    QVERIFY(out.contains("scan Code 39 \"1234567\" sent \"A34567<CR><LF>\""));
    QVERIFY(!out.contains("FAULT"));
    // One line per command: time, gap, text, its bytes, what it did.
    const QRegularExpression commandLine(
        R"(^\d\d:\d\d:\d\d\.\d{3}  \+(\d+\.\d) ms\s+command "003205" \[30 30 33 32 30 35\] -- Code 39 minimum length 5$)",
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = commandLine.match(out);
    QVERIFY2(match.hasMatch(), qPrintable(out));
    // The pauses were 220 ms, so the printed gap must reach the required 200.
    QVERIFY(match.captured(1).toDouble() >= 200);
    QVERIFY(out.contains("command \"1050\" [31 30 35 30] -- cut 2 from the front"));
    QCOMPARE(out.count(QRegularExpression("  preamble$", QRegularExpression::MultilineOption)), 3);
    QVERIFY(out.contains("state cut: 2 from the front, 0 from the back"));
    QVERIFY(out.contains("state prefix: \"A\" (41)"));
}

void TestVscanTool::reportsMalformedPacketsAndGoesOn()
{
    VscanProcess scanner(m_link);
    QVERIFY(scanner.start());
    ProgramSide program(m_link);
    QVERIFY(scanner.waitFor("port opened by a program"));

    QByteArray badCheck = Restart;
    // One more than the right value 47; the rest of the frame is intact, so the check byte is the
    // fault reported.
    badCheck[15] = char(0x48);
    QVERIFY(program.send({badCheck}));
    // The program's side paces its writes as the program would: the pause before a frame, a
    // frame in two pieces 30 ms apart, then a pause before the next preamble.
    QTest::qSleep(FramePauseMs);
    QVERIFY(program.write(Tab.left(7)));
    QTest::qSleep(30);
    QVERIFY(program.write(Tab.mid(7)));
    QVERIFY(scanner.waitFor("command \"0212@<TAB>\" [30 32 31 32 40 09]"));
    QTest::qSleep(FramePauseMs);
    // Both packets in one write arrive practically together, which gives a gap of a fraction of a
    // millisecond.
    QVERIFY(program.write(Preamble + Tab)); // no pause before the frame
    QVERIFY(scanner.waitFor("FAULT gap"));

    const QString out = scanner.output();
    QVERIFY2(out.contains("FAULT check byte is 48, expected 47 [02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 48]"),
             qPrintable(out));
    QVERIFY(out.contains(QRegularExpression(
        R"(FAULT gap: the frame came 0\.\d ms after the packet before it; at least 200 ms are required)")));
    // The early frame counts as well: a gap fault is reported, but the command is still decoded.
    // The other one is the frame that came in two pieces.
    QCOMPARE(out.count("command \"0212@<TAB>\""), 2);
    QVERIFY(QFileInfo::exists(m_link)); // a malformed frame changes nothing about the port
}

// A program that closes the port right after its last frame and another that opens it and starts
// its send at once break the pause as one send would.
void TestVscanTool::nextSendTooSoonAfterACloseAndOpen()
{
    VscanProcess scanner(m_link);
    QVERIFY(scanner.start());
    {
        ProgramSide first(m_link);
        QVERIFY(scanner.waitFor("port opened by a program"));
        // The block ends right after this send, and with it the first program's hold on the port.
        QVERIFY(first.send({Tab}));
    }
    ProgramSide second(m_link);
    // Written directly, without send(), so nothing but closing and opening lies between the frame
    // and this preamble. The scanner must carry the time of the last byte over from one opening to
    // the next; starting anew, it would find no gap to judge.
    QVERIFY(second.write(Preamble));
    QVERIFY(scanner.waitFor("FAULT gap"));
    QVERIFY2(scanner.output().contains(QRegularExpression(
                 R"(FAULT gap: the preamble came \d+\.\d ms after the packet before it; at least 200 ms are required)")),
             qPrintable(scanner.output()));
}

void TestVscanTool::scansWaitForTheProgramAndComeEvery()
{
    constexpr int Every = 300;
    VscanProcess scanner(m_link, {"--scan", "code128:FIRST", "--scan", "SECOND", "--every", QString::number(Every)});
    QVERIFY(scanner.start());
    // Codes given at the start are kept, not dropped, while nobody has the port open.
    QVERIFY(scanner.waitFor("scan Code 39 \"SECOND\" waits until a program opens the port"));

    QElapsedTimer clock;
    // Started before the port is opened, so the measured time can be longer than the scanner's own
    // wait but not shorter.
    clock.start();
    ProgramSide program(m_link);
    QCOMPARE(program.readLines(1), QByteArray("FIRST\r\n"));
    const qint64 first = clock.elapsed();
    // The whole text received so far is compared, which also shows that FIRST was not sent twice.
    QCOMPARE(program.readLines(2), QByteArray("FIRST\r\nSECOND\r\n"));
    const qint64 second = clock.elapsed();
    // Two clocks in two processes, each read in whole milliseconds: allow one tick between them.
    QVERIFY2(first >= Every - 1, qPrintable(QString::number(first)));
    // Both arrivals are seen by a 20 ms poll, so the first may be seen late.
    QVERIFY2(second - first >= Every - 20, qPrintable(QString::number(second - first)));
}

void TestVscanTool::scanFileAndDemo()
{
    const QString file = m_dev->filePath("codes.txt");
    QFile codes(file);
    QVERIFY(codes.open(QIODevice::WriteOnly));
    // The comment and the empty line give no scan, and the blanks around the last code are
    // trimmed. Two codes remain.
    codes.write("# a comment\nitf25:1234\n\n  code93:XY  \n");
    codes.close();
    {
        VscanProcess scanner(m_link, {"--scan-file", file, "--every", "50"});
        QVERIFY(scanner.start());
        ProgramSide program(m_link);
        // The process is told to scan each 50 ms, so both lines come well within the default 5
        // seconds.
        QCOMPARE(program.readLines(2), QByteArray("1234\r\nXY\r\n"));
    }
    QVERIFY(!QFileInfo::exists(m_link));
    // Starts on the same path as the scanner before it, which works because that one took its link
    // away when it ended.
    VscanProcess demo(m_link, {"--demo", "--every", "50"});
    QVERIFY(demo.start());
    ProgramSide program(m_link);
    // The demo supplies its own codes. The first is checked by its text, the others by their
    // number.
    const QByteArray codesSeen = program.readLines(3);
    QCOMPARE(codesSeen.count("\r\n"), 3);
    QVERIFY(codesSeen.startsWith("VARNOX-0001\r\n"));
    QVERIFY(demo.waitFor("scan Code128 \"VARNOX-0001\" sent"));
}

void TestVscanTool::stopSignalRemovesTheLink_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << SIGTERM << "TERM";
    QTest::newRow("SIGINT (Ctrl-C)") << SIGINT << "INT";
    QTest::newRow("SIGHUP") << SIGHUP << "HUP";
}

void TestVscanTool::stopSignalRemovesTheLink()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    VscanProcess scanner(m_link);
    QVERIFY(scanner.start());
    ProgramSide program(m_link);
    QVERIFY(scanner.waitFor("port opened by a program"));
    QVERIFY(isLinkToPty(m_link));

    ::kill(pid_t(scanner.process().processId()), signal);
    QVERIFY(scanner.process().waitForFinished(5000));
    // An unhandled signal would end the process as a crash. A normal exit with status 0 shows that
    // the scanner caught it and shut down in order.
    QCOMPARE(scanner.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(scanner.process().exitCode(), 0);
    // Asks about the link itself: exists() follows a link and would also be false for one left
    // behind that leads nowhere.
    QVERIFY(!QFileInfo(m_link).isSymLink());
    // The program still has the port open here, so it must notice that the device has gone.
    QVERIFY(program.isHungUp());
    QVERIFY(scanner.output().contains("removed: stopped by " + name));
}

void TestVscanTool::leavingSerialModeRemovesThePort_data()
{
    QTest::addColumn<QByteArray>("command");
    // Three commands with the same result: the scanner stops being a serial device, so the port
    // goes and the process ends.
    QTest::newRow("000B0") << frame("02 02 06 82 30 30 30 42 30 00 00 00 00 00 03 6F");
    QTest::newRow("000602") << frame("02 02 07 82 30 30 30 36 30 32 00 00 00 00 03 48");
    QTest::newRow("000601") << frame("02 02 07 82 30 30 30 36 30 31 00 00 00 00 03 49");
}

void TestVscanTool::leavingSerialModeRemovesThePort()
{
    QFETCH(QByteArray, command);
    VscanProcess scanner(m_link);
    QVERIFY(scanner.start());
    ProgramSide program(m_link);
    QVERIFY(scanner.waitFor("port opened by a program"));

    QVERIFY(program.send({command}));
    QVERIFY(program.isHungUp());
    // The process ends by itself, without a signal, and counts this as success. After 000603 it
    // has to keep running instead.
    QVERIFY(scanner.process().waitForFinished(5000));
    QCOMPARE(scanner.process().exitCode(), 0);
    QVERIFY(!QFileInfo(m_link).isSymLink());
    QVERIFY(scanner.output().contains("removed: the scanner left serial mode"));
}

void TestVscanTool::restartBringsThePortBack()
{
    VscanProcess scanner(m_link);
    QVERIFY(scanner.start());
    {
        ProgramSide program(m_link);
        QVERIFY(scanner.waitFor("port opened by a program"));
        QVERIFY(program.send({Restart}));
        // The hang-up must be seen while the port is still open, so it is checked inside the
        // block.
        QVERIFY(program.isHungUp());
    }
    QElapsedTimer away;
    // Started after the hang-up was noticed, so it reads slightly less than the real absence. The
    // lower bound makes sure that the port was truly away for a while and not replaced at once.
    away.start();
    QVERIFY(!QFileInfo(m_link).isSymLink());
    QTRY_VERIFY_WITH_TIMEOUT(isLinkToPty(m_link), 5000);
    QVERIFY2(away.elapsed() >= 800, qPrintable(QString::number(away.elapsed())));

    // The old descriptor belongs to the device that has gone; the program has to open the link
    // again to reach the new one.
    ProgramSide again(m_link);
    QVERIFY(again.isOpen());
    QVERIFY(scanner.waitFor("port opened by a program"));
    QVERIFY(again.send({Tab}));
    QVERIFY(scanner.waitFor("command \"0212@<TAB>\""));
    QCOMPARE(scanner.process().state(), QProcess::Running);
    QVERIFY(!scanner.output().contains("FAULT"));
}

void TestVscanTool::cablePulledAndPluggedInUnderAnotherLink()
{
    const QString comeback = m_dev->filePath(QStringLiteral("ttyVSCAN1"));
    // Opening the port starts a chain: the code comes after 100 ms, the cable is pulled after 300,
    // and 600 ms later the port is back under the other name.
    VscanProcess scanner(m_link, {"--every", "100", "--unplug-after", "300", "--replug-after", "600",
                                  "--replug-link", comeback});
    QVERIFY(scanner.start());
    scanner.scan("111");
    QVERIFY(scanner.process().waitForBytesWritten(5000));
    QElapsedTimer sinceOpening;
    // Started before the opening, so the 300 ms cannot be undercut by the test's own delay.
    sinceOpening.start();
    {
        ProgramSide program(m_link);
        QVERIFY(program.isOpen());
        // The code waits for 100 ms and the pull for 300, so the line arrives before the port
        // goes.
        QCOMPARE(program.readLines(1), QByteArray("111\r\n"));
        // Pulled under the open port, no sooner than asked; the link goes with the device.
        QVERIFY(program.isHungUp());
        QVERIFY2(sinceOpening.elapsed() >= 300, qPrintable(QString::number(sinceOpening.elapsed())));
        QVERIFY(!QFileInfo(m_link).isSymLink());
    }
    QElapsedTimer away;
    away.start();
    QTRY_VERIFY_WITH_TIMEOUT(isLinkToPty(comeback), 5000);
    // Asked for 600 ms, but the clock started after the pull had been noticed and checked, so 100
    // ms are allowed for that.
    QVERIFY2(away.elapsed() >= 500, qPrintable(QString::number(away.elapsed())));
    QVERIFY(!QFileInfo(m_link).isSymLink());

    scanner.scan("222");
    QVERIFY(scanner.process().waitForBytesWritten(5000));
    ProgramSide again(comeback);
    QCOMPARE(again.readLines(1), QByteArray("222\r\n"));
    // Once per run: the port now stays.
    QVERIFY(!again.isHungUp(600));
    QVERIFY(scanner.waitFor(QStringLiteral("cable pulled: port %1 gone; it comes back in 600 ms").arg(m_link)));
    QVERIFY(scanner.waitFor(QStringLiteral("port %1 -> /dev/pts/").arg(comeback)));
    QVERIFY(!scanner.output().contains("FAULT"));

    // Stopped, it removes the link where the port is now.
    ::kill(pid_t(scanner.process().processId()), SIGTERM);
    QVERIFY(scanner.process().waitForFinished(5000));
    QVERIFY(!QFileInfo(comeback).isSymLink());
}

void TestVscanTool::signalsPullAndPlugTheCable()
{
    VscanProcess scanner(m_link, {"--every", "100"});
    QVERIFY(scanner.start());
    const pid_t pid = pid_t(scanner.process().processId());
    // It names its process, so the user signals this scanner and no other.
    QVERIFY(scanner.waitFor(QStringLiteral("vscan process %1: kill -USR1 %1 pulls the cable, "
                                           "kill -USR2 %1 plugs it back in").arg(pid)));
    {
        ProgramSide program(m_link);
        QVERIFY(scanner.waitFor("port opened by a program"));
        // Sets a prefix before the pull; it is the mark by which the settings are recognised
        // afterwards.
        QVERIFY(program.send({Prefix, LetterA}));
        QVERIFY(scanner.waitFor("prefix is now \"A\""));
        ::kill(pid, SIGUSR1);
        QVERIFY(program.isHungUp());
        QVERIFY(!QFileInfo(m_link).isSymLink());
        QVERIFY(scanner.waitFor("SIGUSR2 plugs it back in"));
    }
    // Out until it is plugged back in; a code scanned meanwhile waits.
    scanner.scan("333");
    QVERIFY(scanner.process().waitForBytesWritten(5000));
    // Without --replug-after the cable stays out until the second signal. A link appearing by
    // itself within the half second would fail the test.
    QVERIFY(nothingHappensWithin(500, [&] { return QFileInfo(m_link).isSymLink(); }));
    ::kill(pid, SIGUSR2);
    QTRY_VERIFY_WITH_TIMEOUT(isLinkToPty(m_link), 5000);

    // The settings the program sent are kept, as a scanner keeps them.
    ProgramSide again(m_link);
    // One line proves two things: the code scanned while the cable was out was kept, and so was
    // the prefix from before the pull.
    QCOMPARE(again.readLines(1), QByteArray("A333\r\n"));
    QCOMPARE(scanner.process().state(), QProcess::Running);
    QVERIFY(!scanner.output().contains("FAULT"));
}

void TestVscanTool::refusesWhatItMayNotTouch_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("no right to create the link") << "read-only folder" << "no right to create the port";
    // A file and a live link may belong to someone else, so both are refused. The live link points
    // to a target that exists, here /dev/null; a link to nothing is replaced, as another test
    // shows.
    QTest::newRow("a file is in the way") << "file" << "already exists and is not a link";
    QTest::newRow("another scanner's live link") << "live link" << "is in use: it leads to";
    QTest::newRow("missing folder") << "missing folder" << "does not exist";
}

void TestVscanTool::refusesWhatItMayNotTouch()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QString link = m_link;
    // The path is element 2, and the missing-folder case replaces it there. The setpriv words are
    // put in front of the whole list, which moves the path, but that happens in a different
    // branch.
    QStringList command {VscanProcess::program(), "--link", link};
    if (setup == "read-only folder") {
        // Reading and entering stay allowed for others, because the scanner may run under another
        // user id and still has to reach the folder. What is taken away is the right to create
        // entries in it.
        QVERIFY(QFile::setPermissions(m_dev->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // Root may write anywhere: run as an ordinary user, as a newcomer would.
        if (::geteuid() == 0)
            command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    } else if (setup == "file") {
        QFile file(link);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    } else if (setup == "live link") {
        QVERIFY(QFile::link("/dev/null", link));
    } else {
        command[2] = m_dev->filePath("no/such/folder/ttyVSCAN0");
    }

    QProcess process;
    // takeFirst() removes the program's name from the list. start() gets the list by reference, so
    // it sees the remaining arguments without the name.
    process.start(command.takeFirst(), command);
    QVERIFY(process.waitForFinished(5000));
    // Status 1 is a refusal at run time; wrong options give 2.
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(errors.startsWith("vscan: ") && errors.contains(message), qPrintable(errors));
    // Nothing on standard output: the scanner must not announce a port it could not create.
    QVERIFY(process.readAllStandardOutput().isEmpty());
    // Refusing is not enough; the file must also have its old content.
    if (setup == "file") {
        QFile file(link);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
    if (setup == "live link")
        QCOMPARE(QFileInfo(link).symLinkTarget(), QString("/dev/null"));
    // Gives back the right to write, without which an ordinary user could not empty the folder in
    // cleanup().
    QFile::setPermissions(m_dev->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestVscanTool::replacesALinkLeftBehind()
{
    // The target does not exist, as after a scanner that died without tidying up. Such a link
    // leads to no device, so it may be replaced.
    QVERIFY(QFile::link(m_dev->filePath("gone"), m_link));
    VscanProcess scanner(m_link);
    QVERIFY(scanner.start());
    QVERIFY(isLinkToPty(m_link));
}

void TestVscanTool::readsASheet_data()
{
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected"); // in this order
    QTest::addColumn<QString>("absent");
    const QStringList keyboard{QStringLiteral("--keyboard")};
    // The same kind of text is a command or data depending on the symbol, not on its content:
    // "003204" as data is typed out and changes no minimum. A symbology name in a data symbol is
    // no tag either: "code39:X" is typed whole as Code128.
    QTest::newRow("data typed with the settings read before it")
        << QStringList{"init:02240", "init:1065", "003204", "init:003206", "code39:X"} << keyboard
        << QStringList{"keyboard interface: no port", "symbol 1   command \"02240\"", "prefix is now \"A\"",
                       "symbol 3   data Code128 \"003204\"", "scan Code128 \"003204\" typed \"A003204\" and Enter",
                       "symbol 4   command \"003206\" [30 30 33 32 30 36] -- Code 39 minimum length 6",
                       "state minimum length: Code 39 6",
                       "symbol 5   data Code128 \"code39:X\"", "typed \"Acode39:X\" and Enter"}
        << QStringLiteral("FAULT");
    // The fault does not stop the reading: the suffix in the symbols after it is still set, 1046
    // being character 46, ".".
    QTest::newRow("an unknown configuration symbol is a fault")
        << QStringList{"init:0014", "init:02241", "init:1046"} << keyboard
        << QStringList{"command \"0014\" [30 30 31 34] -- not modelled",
                       "FAULT the configuration symbol \"0014\" is no command this scanner knows",
                       "suffix is now \".\""}
        << QString();
    // The scanner is already a keyboard here, so 000602 changes nothing and the data after it is
    // typed. On the serial line the same command ends the reading, as in the last row.
    QTest::newRow("000602 keeps the keyboard interface")
        << QStringList{"init:000602", "KEPT"} << keyboard
        << QStringList{"command \"000602\"", "scan Code128 \"KEPT\" typed \"KEPT\" and Enter"}
        << QStringLiteral("stopped");
    // The symbol after the interface command must not be read at all, so its text may not appear
    // anywhere in the output.
    QTest::newRow("000601 takes the scanner off the keyboard")
        << QStringList{"init:000601", "LOST"} << keyboard
        << QStringList{"command \"000601\"", "stopped: the scanner left the keyboard interface"}
        << QStringLiteral("LOST");
    QTest::newRow("on the serial line data waits for a program")
        << QStringList{"init:02240", "init:1065", "42"} << QStringList()
        << QStringList{"ready: connect the program", "symbol 3   data Code128 \"42\"",
                       "scan Code128 \"42\" waits until a program opens the port"}
        << QStringLiteral("FAULT");
    QTest::newRow("interface command on the serial line ends the reading")
        << QStringList{"init:000602", "LOST"} << QStringList()
        << QStringList{"command \"000602\"", "removed: the scanner left serial mode"}
        << QStringLiteral("LOST");
}

// A picture of symbols read as a scanner reads a sheet: configuration applied, data scanned.
void TestVscanTool::readsASheet()
{
    QFETCH(QStringList, symbols);
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    QFETCH(QString, absent);
    const QString picture = m_dev->filePath(QStringLiteral("sheet.png"));
    QVERIFY(symbolsPicture(symbols).save(picture));
    VscanProcess scanner(m_link, options + QStringList{"--state", "--every", "50", "--read-image", picture});
    scanner.process().start();
    QVERIFY(scanner.process().waitForStarted(5000));
    // The last expected text is waited for, so the ones before it should be printed by then. Their
    // order is checked below.
    QVERIFY2(scanner.waitFor(expected.last()), qPrintable(scanner.output() + scanner.errors()));
    // Whatever was to come after has come.
    QTest::qWait(300);
    const QString output = scanner.output();
    qsizetype at = 0;
    for (const QString &line : expected) {
        // Each search starts where the previous match began, not after it, so two expected texts
        // may come from the same printed line. A text that occurs just earlier in the output is
        // not found and fails the row.
        at = output.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral("\n--- not in order in ---\n") + output));
    }
    if (!absent.isEmpty())
        QVERIFY2(!output.contains(absent), qPrintable(output));
}

void TestVscanTool::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
    QTest::newRow("every not a number") << QStringList{"--every", "soon"} << "--every needs a number of milliseconds";
    // The -5 is taken as the option's value and refused for its sign, with the same message as a
    // word.
    QTest::newRow("every negative") << QStringList{"--every", "-5"} << "--every needs a number of milliseconds";
    QTest::newRow("every without value") << QStringList{"--every"} << "Missing value after '--every'";
    QTest::newRow("return-after not a number") << QStringList{"--return-after", "later"} << "--return-after needs a number of milliseconds";
    QTest::newRow("return-after negative") << QStringList{"--return-after", "-1"} << "--return-after needs a number of milliseconds";
    QTest::newRow("stray argument") << QStringList{"ttyVSCAN0"} << "unexpected argument 'ttyVSCAN0'";
    QTest::newRow("missing scan file") << QStringList{"--scan-file", "/no/such/file"} << "cannot read the scan file /no/such/file";
    // An empty value is different from a missing one: the argument is there, but it names no path.
    QTest::newRow("empty link") << QStringList{"--link", ""} << "--link needs a path";
    QTest::newRow("unplug-after not a number") << QStringList{"--unplug-after", "soon"} << "--unplug-after needs a number of milliseconds";
    QTest::newRow("replug-after negative") << QStringList{"--replug-after", "-1"} << "--replug-after needs a number of milliseconds";
    QTest::newRow("empty replug link") << QStringList{"--replug-link", ""} << "--replug-link needs a path";
    QTest::newRow("missing picture") << QStringList{"--read-image", "/no/such.png"} << "cannot read the picture /no/such.png";
}

void TestVscanTool::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.start(VscanProcess::program(), arguments);
    QVERIFY(process.waitForFinished(5000));
    // Status 2 marks a wrong command line. The hint to --help is expected with each message,
    // including those for a scan file or picture that cannot be read.
    QCOMPARE(process.exitCode(), 2);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(errors.contains(message) && errors.contains("Try 'vscan --help'"), qPrintable(errors));
}

void TestVscanTool::helpDocumentsEveryOption()
{
    QProcess process;
    process.start(VscanProcess::program(), {"--help"});
    QVERIFY(process.waitForFinished(5000));
    // Asking for help is a success, and the text goes to standard output, not to the error stream.
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    // A new option or command belongs in this list as well as in the help text; the loop finds
    // what is missing from the help, not what is missing here. The limits checked after it belong
    // together: 200 ms required less 50 ms of jitter gives the 150 below which a gap is a fault.
    for (const char *needle : {"--link PATH", "--scan CODE", "--scan-file FILE", "--every MS", "--return-after MS", "--demo", "--state",
                               "--unplug-after MS", "--replug-after MS", "--replug-link PATH", "SIGUSR1", "SIGUSR2",
                               "/dev/ttyVSCAN0", "000603", "000B0", "02240", "02340", "023400", "0032", "0119",
                               "code39:12345", "carriage return and line feed", "Exit status",
                               "--read-image FILE", "--keyboard", "reader-initialisation"})
        QVERIFY2(help.contains(QLatin1String(needle)), needle);
    // What the gap check tolerates.
    QVERIFY(help.contains("reading jitter is up to 50 ms") && help.contains("(below 150 ms)"));
}

// Makes a QCoreApplication, whose event loop serves the waits on the processes, but no GUI
// application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestVscanTool)
#include "tst_vscan_tool.moc"
