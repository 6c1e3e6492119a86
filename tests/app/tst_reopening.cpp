// After "000603" the scanner restarts its line and its port is away for a while. The decoder
// settings window reopens the port after its delay; a scanner that is not back by then is waited
// for, up to ScannerSession::ReopenGiveUpMs after the send. The far side is the virtual scanner process,
// told how long to stay away.
#include "Decoder.h"
#include "MessageBoxAnswerer.h"
#include "ModalWatcher.h"
#include "PortHolders.h"
#include "RIC.h"
#include "VirtualPort.h"
#include "VscanProcess.h"
#include "WidgetActions.h"
#include "UnreadBytes.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

const QString PortName = QStringLiteral("ttyVSCAN0");

} // namespace

class TestReopening : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slowScannerIsWaitedFor();
    void scannerTooSlowEndsInComPortError();
    void portBackButRefused_data();
    void portBackButRefused();
    void directWindowOpensDuringTheReopening();

private:
    void startAndSendRestart(int returnAfterMs);
    // While the window waits for the port: its caption says so, Quit is disabled, and the close
    // box and Escape are refused.
    void expectWaiting();
    QToolButton *quit() { return m_decoder->findChild<QToolButton *>(QStringLiteral("Command3")); }
    QComboBox *combo() { return m_ric->findChild<QComboBox *>(QStringLiteral("Combo1")); }

    QString m_previousDir;
    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<VscanProcess> m_scanner;
    std::unique_ptr<RIC> m_ric;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
    std::unique_ptr<QSignalSpy> m_finished;
    QElapsedTimer m_sinceSend;
};

void TestReopening::init()
{
    m_previousDir = QDir::currentPath();
    m_dev = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid() && m_work->isValid());
    // The window reads its catalogue from the working folder.
    QVERIFY(QDir::setCurrent(m_work->path()));
    QFile catalogue(m_work->filePath(QStringLiteral("varnoxcmd.txt")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("Interface: USB V COM;000603\r\n");
    m_boxes = std::make_unique<MessageBoxAnswerer>();
}

void TestReopening::cleanup()
{
    m_finished.reset();
    m_decoder.reset();
    m_ric.reset();
    m_scanner.reset();
    m_boxes.reset();
    QDir::setCurrent(m_previousDir);
    m_work.reset();
    m_dev.reset();
}

// Connected to the scanner, the decoder settings window open: sends 000603 and returns once the
// scanner's port has gone.
void TestReopening::startAndSendRestart(int returnAfterMs)
{
    m_scanner = std::make_unique<VscanProcess>(
        m_dev->filePath(PortName),
        QStringList{QStringLiteral("--every"), QStringLiteral("0"), QStringLiteral("--return-after"),
                    QString::number(returnAfterMs)});
    QVERIFY2(m_scanner->start(), qPrintable(m_scanner->output()));
    m_ric = std::make_unique<RIC>(PortEnumerator(m_dev->path(), {}));
    m_ric->show();
    combo()->setCurrentText(PortName);
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));

    m_decoder = std::make_unique<Decoder>(m_ric->session(), m_ric.get());
    m_decoder->show();
    QCOMPARE(m_decoder->selectedCommand(), QByteArray("000603"));
    m_finished = std::make_unique<QSignalSpy>(&m_ric->session(), &ScannerSession::reopeningFinished);
    m_scanner->mark();
    m_sinceSend.start();
    click(*m_decoder, "Command1");
    QVERIFY2(m_scanner->waitFor(QStringLiteral("gone; it comes back")), qPrintable(m_scanner->output()));
}

void TestReopening::expectWaiting()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_decoder->windowTitle().contains(QLatin1String("waiting")),
                             ScannerSession::ReopenDelayMs + 2000);
    QVERIFY2(m_sinceSend.elapsed() >= ScannerSession::ReopenDelayMs,
             qPrintable(QString::number(m_sinceSend.elapsed())));
    QVERIFY(m_finished->isEmpty());
    QVERIFY(!quit()->isEnabled());
    QVERIFY(!m_ric->session().isConnected());
    m_decoder->close();
    QTest::keyClick(m_decoder.get(), Qt::Key_Escape);
    QVERIFY(m_decoder->isVisible());
}

void TestReopening::slowScannerIsWaitedFor()
{
    startAndSendRestart(4000);
    if (!QTest::currentTestFailed())
        expectWaiting();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(m_finished->wait(ScannerSession::ReopenGiveUpMs));
    const qint64 reopenedAfter = m_sinceSend.elapsed();
    QCOMPARE(m_finished->first().first().toBool(), true);
    QVERIFY2(reopenedAfter >= 4000 && reopenedAfter < 7000, qPrintable(QString::number(reopenedAfter)));
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));

    // As after Connect, and the scanner's codes arrive.
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_ric->session().link().isOpen());
    QVERIFY(!combo()->isEnabled());
    QVERIFY(quit()->isEnabled());
    QCOMPARE(m_decoder->windowTitle(), QStringLiteral("DECODER SETTINGS"));
    QVERIFY(m_boxes->seen().isEmpty());
    m_scanner->scan("code39:BACK");
    QTRY_COMPARE(unreadBytes(m_ric->session().link()), 6);
    QCOMPARE(m_ric->session().link().read(), QByteArray("BACK\r\n"));
    click(*m_decoder, "Command3");
    QVERIFY(!m_decoder->isVisible());
}

void TestReopening::scannerTooSlowEndsInComPortError()
{
    startAndSendRestart(12000);
    if (!QTest::currentTestFailed())
        expectWaiting();
    if (QTest::currentTestFailed())
        return;

    m_boxes->answer(QMessageBox::Ok);
    QVERIFY(m_finished->wait(ScannerSession::ReopenGiveUpMs));
    const qint64 gaveUpAfter = m_sinceSend.elapsed();
    QCOMPARE(m_finished->first().first().toBool(), false);
    QVERIFY2(gaveUpAfter >= ScannerSession::ReopenGiveUpMs && gaveUpAfter < 11500,
             qPrintable(QString::number(gaveUpAfter)));
    QTRY_COMPARE(m_boxes->seen().size(), 1);
    QCOMPARE(m_boxes->seen().first().text, QStringLiteral("Com Port Error"));
    QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
    QVERIFY2(m_boxes->seen().first().informativeText.contains(QStringLiteral("does not exist")),
             qPrintable(m_boxes->seen().first().informativeText));
    QVERIFY(!m_ric->session().isConnected());
    QVERIFY(!m_ric->session().link().isOpen());
    QVERIFY(combo()->isEnabled());
    QVERIFY(quit()->isEnabled());
    QCOMPARE(m_decoder->windowTitle(), QStringLiteral("DECODER SETTINGS"));

    // When the scanner is back at last the list chooses it; connecting is the user's to do.
    m_scanner->mark();
    QVERIFY(m_scanner->waitFor(QStringLiteral("ready: connect the program"), 4000));
    QTRY_COMPARE(combo()->currentText(), PortName);
    QVERIFY(!m_scanner->waitFor(QStringLiteral("port opened by a program"), 300));
    QVERIFY(!m_ric->session().link().isOpen());
}

// The port comes back under its name but cannot be opened yet: refused for permission (as a new
// device node is until udev has set its group) or held by another program (a modem manager
// probing a new device). The window goes on waiting and opens the port once it is allowed.
void TestReopening::portBackButRefused_data()
{
    QTest::addColumn<bool>("permission");
    QTest::newRow("no permission, then the device") << true;
    QTest::newRow("held by another program, then released") << false;
}

void TestReopening::portBackButRefused()
{
    QFETCH(bool, permission);
    const QDir dev(m_dev->path());
    auto scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(scanner->isValid());
    m_ric = std::make_unique<RIC>(PortEnumerator(m_dev->path(), {}));
    m_ric->show();
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    m_decoder = std::make_unique<Decoder>(m_ric->session(), m_ric.get());
    m_decoder->show();
    m_finished = std::make_unique<QSignalSpy>(&m_ric->session(), &ScannerSession::reopeningFinished);
    m_sinceSend.start();
    click(*m_decoder, "Command1");
    scanner.reset(); // away from the bus
    expectWaiting();
    if (QTest::currentTestFailed())
        return;

    // Its device, for now under another name.
    VirtualPort device(m_dev->path(), QStringLiteral("ttyX0"));
    const QString name = dev.filePath(QStringLiteral("ttyV0"));
    std::unique_ptr<UnopenableNode> node;
    std::unique_ptr<LockingProgram> holder;
    if (permission) {
        node = std::make_unique<UnopenableNode>(m_work->filePath(QStringLiteral("nodev")),
                                                device.linkPath());
        if (!node->isValid())
            QSKIP("needs root and a file system without devices");
        QVERIFY(QFile::link(node->path(), name));
        QVERIFY(!m_finished->wait(500));
        QVERIFY(QFile::remove(name));
        QVERIFY(QFile::link(device.linkPath(), name));
    } else {
        holder = std::make_unique<LockingProgram>(device.linkPath());
        QVERIFY(holder->isHolding());
        QVERIFY(QFile::link(device.linkPath(), name));
        QVERIFY(!m_finished->wait(1500));
        holder->end();
    }

    QVERIFY(m_finished->wait(ScannerSession::ReopenGiveUpMs));
    QVERIFY2(m_sinceSend.elapsed() < ScannerSession::ReopenGiveUpMs,
             qPrintable(QString::number(m_sinceSend.elapsed())));
    QCOMPARE(m_finished->first().first().toBool(), true);
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_ric->session().link().isOpen());
    QTRY_VERIFY(device.isOpenedByPeer());
    QVERIFY(m_boxes->seen().isEmpty());
    QVERIFY(quit()->isEnabled());
    QVERIFY(QFile::remove(name));
}

// While the port is being reopened "Send direct command" still opens its window (whose send stays
// unavailable meanwhile); the other sub-window buttons do nothing.
void TestReopening::directWindowOpensDuringTheReopening()
{
    auto scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(scanner->isValid());
    m_ric = std::make_unique<RIC>(PortEnumerator(m_dev->path(), {}));
    m_ric->show();
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    m_decoder = std::make_unique<Decoder>(m_ric->session(), m_ric.get());
    m_decoder->show();
    click(*m_decoder, "Command1");
    QTRY_COMPARE(m_ric->session().state(), ScannerSession::State::Reopening);
    scanner.reset(); // away from the bus until the reopening gives up

    for (const char *name : {"Command2", "Command6", "Command5"})
        QVERIFY2(!m_decoder->findChild<QToolButton *>(QLatin1String(name))->isEnabled(), name);
    ModalWatcher watcher(ModalWatcher::Unexpected::Close);
    bool sendAvailable = true;
    watcher.onNext<QDialog>([&](QDialog &window) {
        sendAvailable = window.findChild<QToolButton *>(QStringLiteral("Command1"))->isEnabled();
        window.close();
    });
    click(*m_decoder, "Command4");
    QCOMPARE(watcher.opened(), QStringList{QStringLiteral("direct")});
    QVERIFY(!sendAvailable);
    QCOMPARE(m_ric->session().state(), ScannerSession::State::Reopening);
}

QTEST_MAIN(TestReopening)
#include "tst_reopening.moc"
