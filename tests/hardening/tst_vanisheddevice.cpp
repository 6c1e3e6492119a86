// The scanner's far side goes away (unplugged, or its pseudo-terminal closed) in the middle of
// what the program is doing. Whatever it was doing, the port is handed over (indicator red, port
// list enabled), the windows keep answering and say the scanner is away, nothing runs hot while
// the program waits for it, and it is taken back, without a click, once the device is back. An
// idle connected main window is covered by the main window's suite.
#include "ScannerSession.h"
#include "Decoder.h"
#include "DecoderPacket.h"
#include "LENA.h"
#include "PREFSUFF.h"
#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "PortHolders.h"
#include "ProcessCpu.h"
#include "ProgramFixture.h"
#include "RIC.h"
#include "ReceiverStart.h"
#include "RX.h"
#include "SerialLink.h"
#include "VirtualPort.h"
#include "WidgetActions.h"
#include "cut.h"
#include "direct.h"
#include "UnreadBytes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

constexpr quint32 Red = 255;
constexpr quint32 Green = 0xC000;

// Counts the passes of a timer while it lives: a window whose event loop is blocked or starved
// misses them.
class TickCounter
{
public:
    explicit TickCounter(int intervalMs)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start();
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

} // namespace

class TestVanishedDevice : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void whileTheScanDataWindowReceives();
    void duringADecoderSend_data();
    void duringADecoderSend();
    void whileAQuestionIsOpen();
    void whileTheDecoderSettingsWindowWaitsToReopen();
    void captionsTellTheScannerIsAway();
    void scannerBackButHeldIsTakenOnceFree_data();
    void scannerBackButHeldIsTakenOnceFree();

private:
    quint32 colour() const { return m_ric->indicatorColour(); }
    QComboBox *portList() const { return m_ric->findChild<QComboBox *>(QStringLiteral("Combo1")); }
    // Red, list enabled, port closed; then a second in which the program stays cool and its event
    // loop keeps running.
    void expectHandedOverAndQuiet();
    // The device comes back under its name: the program takes it back by itself and bytes flow
    // again.
    void expectTakenBack();

    QString m_previousFolder;
};

void TestVanishedDevice::init()
{
    // The scan data flow keeps DATA.TXT in the working folder.
    m_previousFolder = QDir::currentPath();
    startProgram();
    // Each test answers its own boxes.
    m_boxes.reset();
    QVERIFY(QDir::setCurrent(m_data->path()));
}

void TestVanishedDevice::cleanup()
{
    QDir::setCurrent(m_previousFolder);
    stopProgram();
}

void TestVanishedDevice::expectHandedOverAndQuiet()
{
    QTRY_VERIFY(!m_ric->session().link().isOpen());
    QCOMPARE(colour(), Red);
    QVERIFY(portList()->isEnabled());

    const TickCounter counter(50);
    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(1000); // the window over which CPU time and ticks are measured
    const qint64 cpu = processCpuMs() - cpuBefore;
    // Loose bounds: a spinning receiver or event loop takes the whole core, a blocked one misses
    // nearly every tick.
    QVERIFY2(cpu < 250, qPrintable(QStringLiteral("%1 ms CPU in 1 s after the hang-up").arg(cpu)));
    QVERIFY2(counter.ticks() >= 10,
             qPrintable(QStringLiteral("%1 of 20 ticks").arg(counter.ticks())));
}

void TestVanishedDevice::expectTakenBack()
{
    QCOMPARE(m_ric->session().state(), ScannerSession::State::WaitingForReturn);
    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(m_scanner->isValid());
    QTRY_VERIFY_WITH_TIMEOUT(m_ric->session().isConnected(), 5000);
    QCOMPARE(colour(), Green);
    QVERIFY(!portList()->isEnabled());
    QTRY_VERIFY(m_scanner->readerSeesPeer());
    QVERIFY(m_scanner->send("9\r\n"));
    QTRY_COMPARE(unreadBytes(m_ric->session().link()), 3);
}

void TestVanishedDevice::whileTheScanDataWindowReceives()
{
    MessageBoxAnswerer boxes;
    boxes.answer(QMessageBox::Ok);  // the reminder before the window opens
    boxes.answer(QMessageBox::Yes); // appending after the hang-up

    WhenModal<RX> inWindow([&](RX &rx) {
        auto closeWindow = qScopeGuard([&] { click(rx, "Command3"); });
        QVERIFY(waitForReceiverStart(rx));
        QVERIFY(m_scanner->send("111\r\n222\r"));
        QTRY_COMPARE(rx.entryCount(), 2);

        m_scanner->hangUp();
        expectHandedOverAndQuiet();

        // The codes received before stay, and the window still does its work.
        QCOMPARE(rx.entryCount(), 2);
        QCOMPARE(rx.listBytes().value_or("<none>"), QByteArray("111\r\n222\r\n"));
        QTRY_COMPARE(shownRows(rx, "Text1"), (QStringList{"111", "222"}));
        click(rx, "Command1");
        QFile data(QDir(m_data->path()).filePath(QStringLiteral("DATA.TXT")));
        QVERIFY(data.open(QIODevice::ReadOnly));
        QCOMPARE(data.readAll(), QByteArray("111\r\n222\r\r\n"));
    });
    click(*m_ric, "Command19");
    QVERIFY(inWindow.done());
    QCOMPARE(boxes.texts(), (QStringList{"Be sure that scanner is set in VCOM or RS232 mode",
                                         "Append to file DATA.TXT file ?"}));
    QCOMPARE(colour(), Red);

    expectTakenBack();
}

enum class DecoderWindow { Cut, Length, Direct, PrefixSuffix };

void TestVanishedDevice::duringADecoderSend_data()
{
    QTest::addColumn<DecoderWindow>("window");
    QTest::addColumn<QString>("field"); // typed into Text1 first, when not empty
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<int>("hangUpAfterMs");

    QTest::newRow("cut: restore, in the first pause")
        << DecoderWindow::Cut << QString() << "Command4" << 2 << 100;
    QTest::newRow("cut: front digits, in the last pause")
        << DecoderWindow::Cut << "12" << "Command2" << 3 << 500;
    QTest::newRow("length") << DecoderWindow::Length << "5" << "Command2" << 1 << 100;
    QTest::newRow("typed command") << DecoderWindow::Direct << "000603" << "Command1" << 1 << 100;
    QTest::newRow("prefix, in the middle of the sequence")
        << DecoderWindow::PrefixSuffix << "41" << "Command2" << 7 << 700;
}

void TestVanishedDevice::duringADecoderSend()
{
    QFETCH(DecoderWindow, window);
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(int, pauses);
    QFETCH(int, hangUpAfterMs);

    std::unique_ptr<QDialog> dialog;
    switch (window) {
    case DecoderWindow::Cut:
        dialog = std::make_unique<cut>(m_ric->session(), m_ric.get());
        break;
    case DecoderWindow::Length:
        dialog = std::make_unique<LENA>(m_ric->session(), m_ric.get());
        break;
    case DecoderWindow::Direct:
        dialog = std::make_unique<direct>(m_ric->session(), m_ric.get());
        break;
    case DecoderWindow::PrefixSuffix:
        dialog = std::make_unique<PREFSUFF>(m_ric->session(), m_ric.get());
        break;
    }
    dialog->show();
    if (!field.isEmpty())
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("Text1")), field);

    MessageBoxAnswerer boxes;
    if (window != DecoderWindow::Direct)
        boxes.answer(QMessageBox::Yes);
    bool preambleArrived = false;
    QTimer::singleShot(hangUpAfterMs, this, [&] {
        preambleArrived = m_scanner->received().startsWith(decoderPreamble());
        m_scanner->hangUp();
    });

    const TickCounter counter(20);
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer sending;
    sending.start();
    click(*dialog, qPrintable(button));
    const qint64 elapsed = sending.elapsed();
    const qint64 cpu = processCpuMs() - cpuBefore;

    QVERIFY2(preambleArrived, "the device went away before the send began");
    // The send keeps every pause and returns.
    QVERIFY2(elapsed >= pauses * DecoderFramePauseMs,
             qPrintable(QStringLiteral("%1 ms for %2 pauses").arg(elapsed).arg(pauses)));
    QVERIFY2(elapsed < 5000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QVERIFY2(cpu < elapsed / 2 + 100,
             qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(elapsed)));
    QVERIFY2(counter.ticks() >= pauses * DecoderFramePauseMs / 20 / 3,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(counter.ticks()).arg(elapsed)));
    QCOMPARE(boxes.pending(), 0);
    QVERIFY(dialog->isVisible());

    expectHandedOverAndQuiet();
    dialog.reset();
    expectTakenBack();
}

void TestVanishedDevice::whileAQuestionIsOpen()
{
    cut window(m_ric->session(), m_ric.get());
    window.show();

    qint64 yesPressedAt = -1;
    QElapsedTimer clock;
    clock.start();
    ModalWatcher boxes;
    boxes.onNext<QMessageBox>([&](QMessageBox &box) {
        auto answerYes = qScopeGuard([&] {
            yesPressedAt = clock.elapsed();
            box.button(QMessageBox::Yes)->click();
        });
        QCOMPARE(box.text(), QStringLiteral("Restore the complete barcode ?"));
        m_scanner->hangUp();
        expectHandedOverAndQuiet();
        QVERIFY(box.isVisible());
    });
    // The send after the answer runs on the closed port and still keeps its two pauses; then it
    // says that nothing was sent.
    qint64 noticeAt = -1;
    QString notice;
    boxes.onNext<QMessageBox>([&](QMessageBox &box) {
        noticeAt = clock.elapsed();
        notice = box.text();
        box.button(QMessageBox::Ok)->click();
    });
    click(window, "Command4");
    QCOMPARE(boxes.pending(), 0);
    QVERIFY(yesPressedAt >= 0);
    QVERIFY2(noticeAt - yesPressedAt >= 2 * DecoderFramePauseMs,
             qPrintable(QString::number(noticeAt - yesPressedAt)));
    QCOMPARE(notice, QStringLiteral("Nothing was sent: the scanner on ttyV0 is disconnected, and the "
                                    "program waits for it to come back. Send again once it is connected."));
    QCOMPARE(colour(), Red);
    QVERIFY(window.isVisible());

    expectTakenBack();
}

void TestVanishedDevice::whileTheDecoderSettingsWindowWaitsToReopen()
{
    {
        QFile catalogue(QDir(m_data->path()).filePath(QStringLiteral("varnoxcmd.txt")));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write("Restart the line;000603\n");
    }
    MessageBoxAnswerer boxes;
    Decoder window(m_ric->session(), m_ric.get());
    window.show();
    QCOMPARE(window.selectedCommand(), QByteArray("000603"));
    auto *quit = window.findChild<QToolButton *>(QStringLiteral("Command3"));
    click(window, "Command1");
    QVERIFY(!quit->isEnabled()); // waiting to reopen

    // The scanner drops off the line for longer than it should, then comes back.
    m_scanner->hangUp();
    expectHandedOverAndQuiet();
    QVERIFY(!quit->isEnabled());
    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(m_scanner->isValid());

    // The reopening still runs, and leaves the state Connect leaves.
    QTRY_VERIFY_WITH_TIMEOUT(quit->isEnabled(), 5000);
    QCOMPARE(colour(), Green);
    QVERIFY(!portList()->isEnabled());
    QVERIFY(m_ric->session().link().isOpen());
    QTRY_VERIFY(m_scanner->isOpenedByPeer());
    QVERIFY(m_scanner->send("9\r\n"));
    QTRY_COMPARE(unreadBytes(m_ric->session().link()), 3);
    QVERIFY(boxes.seen().isEmpty());
}

// While the scanner is waited for, the open windows say so in their captions, and the main window
// names the port; all of it goes once the scanner is back.
void TestVanishedDevice::captionsTellTheScannerIsAway()
{
    RX scanData(m_ric->session(), RX::Mode::Serial, m_data->path(), m_ric.get());
    Decoder settings(m_ric->session(), m_ric.get());
    scanData.show();
    settings.show();
    const QString scanDataCaption = scanData.windowTitle();
    const QString mainCaption = m_ric->windowTitle();
    auto *indicator = m_ric->findChild<QLabel *>(QStringLiteral("Label1"));
    const QString away = QStringLiteral(" - scanner disconnected, waiting for it to come back");

    m_scanner->hangUp();
    QTRY_COMPARE(m_ric->session().state(), ScannerSession::State::WaitingForReturn);
    QCOMPARE(scanData.windowTitle(), scanDataCaption + away);
    QCOMPARE(settings.windowTitle(), QStringLiteral("DECODER SETTINGS") + away);
    QCOMPARE(colour(), Red);
    QCOMPARE(indicator->accessibleName(), QStringLiteral("Not connected: waiting for ttyV0 to come back"));
    QCOMPARE(indicator->toolTip(), indicator->accessibleName());
    QCOMPARE(m_ric->windowTitle(), mainCaption + QStringLiteral(" - waiting for ttyV0 to come back"));

    expectTakenBack();
    QCOMPARE(scanData.windowTitle(), scanDataCaption);
    QCOMPARE(settings.windowTitle(), QStringLiteral("DECODER SETTINGS"));
    QCOMPARE(indicator->accessibleName(), QStringLiteral("Connected"));
    QVERIFY(indicator->toolTip().isEmpty());
    QCOMPARE(m_ric->windowTitle(), mainCaption);

    // Disconnect while waiting ends the wait, and the captions are the windows' own again.
    m_scanner->hangUp();
    QTRY_COMPARE(scanData.windowTitle(), scanDataCaption + away);
    click(*m_ric, "Command2");
    QCOMPARE(m_ric->session().state(), ScannerSession::State::NotConnected);
    QCOMPARE(scanData.windowTitle(), scanDataCaption);
    QCOMPARE(settings.windowTitle(), QStringLiteral("DECODER SETTINGS"));
    QCOMPARE(indicator->accessibleName(), QStringLiteral("Not connected"));
    QCOMPARE(m_ric->windowTitle(), mainCaption);
}

void TestVanishedDevice::scannerBackButHeldIsTakenOnceFree_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("holder"); // as the captions name it; empty where it cannot be seen
    QTest::newRow("a reader") << "reader" << "cat";
    QTest::newRow("a lock") << "flock" << "flock";
    QTest::newRow("a lock file") << "lock file" << QString();
}

// The scanner comes back while another program holds it. The windows say who holds it, and once
// that program quits the scanner is taken, though nothing changes in the device folder.
void TestVanishedDevice::scannerBackButHeldIsTakenOnceFree()
{
    QFETCH(QString, kind);
    QFETCH(QString, holder);
    direct window(m_ric->session(), m_ric.get());
    window.show();
    const QString mainCaption = m_ric->windowTitle();
    auto *indicator = m_ric->findChild<QLabel *>(QStringLiteral("Label1"));
    m_scanner->hangUp();
    QTRY_COMPARE(m_ric->session().state(), ScannerSession::State::WaitingForReturn);

    // Made in a folder of its own and held there, then linked where the program looks.
    QTemporaryDir staging;
    QVERIFY(staging.isValid());
    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(staging.path());
    QVERIFY(m_scanner->isValid());
    const QString devicePath = QDir(m_dev->path()).filePath(QStringLiteral("ttyV0"));
    std::unique_ptr<ReadingProgram> reader;
    std::unique_ptr<LockingProgram> locker;
    std::unique_ptr<LockFileProgram> lockFile;
    if (kind == "reader") {
        reader = std::make_unique<ReadingProgram>(m_scanner->linkPath());
        QVERIFY(reader->isReading());
    } else if (kind == "flock") {
        locker = std::make_unique<LockingProgram>(m_scanner->linkPath());
        QVERIFY(locker->isHolding());
    } else {
        lockFile = std::make_unique<LockFileProgram>(devicePath);
        if (!lockFile->isHolding())
            QSKIP("no lock file can be made in /var/lock");
    }
    QVERIFY(QFile::link(QFile::symLinkTarget(m_scanner->linkPath()), devicePath));

    const QString back = QStringLiteral("ttyV0 is back, held by ");
    QTRY_VERIFY2(indicator->toolTip().startsWith(QStringLiteral("Not connected: ") + back),
                 qPrintable(indicator->toolTip()));
    const QString held = indicator->toolTip().mid(QStringLiteral("Not connected: ").size());
    if (!holder.isEmpty())
        QCOMPARE(held, back + holder);
    QCOMPARE(indicator->accessibleName(), indicator->toolTip());
    QCOMPARE(m_ric->windowTitle(), mainCaption + QStringLiteral(" - ") + held);
    QCOMPARE(window.windowTitle(), QStringLiteral("SEND DIRECT COMMAND - ") + held);
    // Not taken while held; meanwhile whatever the device folder had to tell has been told.
    QVERIFY(nothingHappensWithin(500, [&] { return m_ric->session().isConnected(); }));
    QCOMPARE(colour(), Red);

    if (reader)
        reader->end();
    if (locker)
        locker->end();
    if (lockFile)
        lockFile->end();
    QTRY_VERIFY_WITH_TIMEOUT(m_ric->session().isConnected(), 3000);
    QCOMPARE(colour(), Green);
    QCOMPARE(window.windowTitle(), QStringLiteral("SEND DIRECT COMMAND"));
    QVERIFY(indicator->toolTip().isEmpty());
    QCOMPARE(m_ric->windowTitle(), mainCaption);
    QTRY_VERIFY(m_scanner->readerSeesPeer());
    QVERIFY(m_scanner->send("9\r\n"));
    QTRY_COMPARE(unreadBytes(m_ric->session().link()), 3);
}

QTEST_MAIN(TestVanishedDevice)
#include "tst_vanisheddevice.moc"
