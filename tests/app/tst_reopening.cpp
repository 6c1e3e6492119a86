// After "000603" the scanner restarts its line and its port is away for a while. The decoder
// settings window reopens the port after its delay; a scanner that is not back by then is waited
// for, up to Decoder::ReopenGiveUpMs after the send. The far side is the virtual scanner process,
// told how long to stay away.
#include "Decoder.h"
#include "MessageBoxAnswerer.h"
#include "PortHolders.h"
#include "RIC.h"
#include "VirtualPort.h"
#include "VscanProcess.h"
#include "WidgetActions.h"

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
    m_ric = std::make_unique<RIC>(m_dev->path(), PortEnumerator(m_dev->path(), {}));
    m_ric->show();
    combo()->setCurrentText(PortName);
    click(*m_ric, "Command1");
    QVERIFY(m_ric->connection().isConnected());
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));

    m_decoder = std::make_unique<Decoder>(m_ric->connection(), m_ric.get());
    m_decoder->show();
    QCOMPARE(m_decoder->selectedCommand(), QByteArray("000603"));
    m_finished = std::make_unique<QSignalSpy>(m_decoder.get(), &Decoder::reopeningFinished);
    m_scanner->mark();
    m_sinceSend.start();
    click(*m_decoder, "Command1");
    QVERIFY2(m_scanner->waitFor(QStringLiteral("gone; it comes back")), qPrintable(m_scanner->output()));
}

void TestReopening::expectWaiting()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_decoder->windowTitle().contains(QLatin1String("waiting")),
                             Decoder::ReopenDelayMs + 2000);
    QVERIFY2(m_sinceSend.elapsed() >= Decoder::ReopenDelayMs,
             qPrintable(QString::number(m_sinceSend.elapsed())));
    QVERIFY(m_finished->isEmpty());
    QVERIFY(!quit()->isEnabled());
    QVERIFY(m_ric->connection().isNotConnected());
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

    QVERIFY(m_finished->wait(Decoder::ReopenGiveUpMs));
    const qint64 reopenedAfter = m_sinceSend.elapsed();
    QCOMPARE(m_finished->first().first().toBool(), true);
    QVERIFY2(reopenedAfter >= 4000 && reopenedAfter < 7000, qPrintable(QString::number(reopenedAfter)));
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));

    // As after Connect, and the scanner's codes arrive.
    QVERIFY(m_ric->connection().isConnected());
    QVERIFY(m_ric->comm1().isOpen());
    QVERIFY(!combo()->isEnabled());
    QVERIFY(quit()->isEnabled());
    QCOMPARE(m_decoder->windowTitle(), QStringLiteral("DECODER SETTINGS"));
    QVERIFY(m_boxes->seen().isEmpty());
    m_scanner->scan("code39:BACK");
    QTRY_COMPARE(m_ric->comm1().waitingCount(), 6);
    QCOMPARE(m_ric->comm1().read(), QByteArray("BACK\r\n"));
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
    QVERIFY(m_finished->wait(Decoder::ReopenGiveUpMs));
    const qint64 gaveUpAfter = m_sinceSend.elapsed();
    QCOMPARE(m_finished->first().first().toBool(), false);
    QVERIFY2(gaveUpAfter >= Decoder::ReopenGiveUpMs && gaveUpAfter < 11500,
             qPrintable(QString::number(gaveUpAfter)));
    QTRY_COMPARE(m_boxes->seen().size(), 1);
    QCOMPARE(m_boxes->seen().first().text, QStringLiteral("Com Port Error"));
    QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
    QVERIFY2(m_boxes->seen().first().informativeText.contains(QStringLiteral("does not exist")),
             qPrintable(m_boxes->seen().first().informativeText));
    QVERIFY(m_ric->connection().isNotConnected());
    QVERIFY(!m_ric->comm1().isOpen());
    QVERIFY(combo()->isEnabled());
    QVERIFY(quit()->isEnabled());
    QCOMPARE(m_decoder->windowTitle(), QStringLiteral("DECODER SETTINGS"));

    // When the scanner is back at last the list chooses it; connecting is the user's to do.
    m_scanner->mark();
    QVERIFY(m_scanner->waitFor(QStringLiteral("ready: connect the program"), 4000));
    QTRY_COMPARE(combo()->currentText(), PortName);
    QVERIFY(!m_scanner->waitFor(QStringLiteral("port opened by a program"), 300));
    QVERIFY(!m_ric->comm1().isOpen());
}

// The port comes back under its name but cannot be opened yet. Refused for permission (as a new
// device node is until udev has set its group) the window goes on waiting and opens the port when
// the name changes again; held by another program it gives up at once.
void TestReopening::portBackButRefused_data()
{
    QTest::addColumn<bool>("permission");
    QTest::newRow("no permission, then the device") << true;
    QTest::newRow("held by another program") << false;
}

void TestReopening::portBackButRefused()
{
    QFETCH(bool, permission);
    const QDir dev(m_dev->path());
    auto scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(scanner->isValid());
    m_ric = std::make_unique<RIC>(m_dev->path(), PortEnumerator(m_dev->path(), {}));
    m_ric->show();
    click(*m_ric, "Command1");
    QVERIFY(m_ric->connection().isConnected());
    m_decoder = std::make_unique<Decoder>(m_ric->connection(), m_ric.get());
    m_decoder->show();
    m_finished = std::make_unique<QSignalSpy>(m_decoder.get(), &Decoder::reopeningFinished);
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
    } else {
        holder = std::make_unique<LockingProgram>(device.linkPath());
        QVERIFY(holder->isHolding());
        m_boxes->answer(QMessageBox::Ok);
    }
    QVERIFY(QFile::link(device.linkPath(), name));

    QVERIFY(m_finished->wait(Decoder::ReopenGiveUpMs));
    QVERIFY2(m_sinceSend.elapsed() < Decoder::ReopenGiveUpMs,
             qPrintable(QString::number(m_sinceSend.elapsed())));
    QCOMPARE(m_finished->first().first().toBool(), permission);
    QCOMPARE(m_ric->connection().isConnected(), permission);
    QCOMPARE(m_ric->comm1().isOpen(), permission);
    if (permission)
        QTRY_VERIFY(device.isOpenedByPeer());
    else
        QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Com Port Error")});
    QVERIFY(quit()->isEnabled());
    QVERIFY(QFile::remove(name));
}

QTEST_MAIN(TestReopening)
#include "tst_reopening.moc"
