// The program's windows, in-process, against the virtual scanner process whose cable is pulled
// and plugged back in (vscan's SIGUSR1 and SIGUSR2): a scanner that goes away under an open scan
// data window is waited for and taken back without a click, and the window goes on capturing.
#include "ScannerSession.h"
#include "MessageBoxAnswerer.h"
#include "PortEnumerator.h"
#include "RIC.h"
#include "RX.h"
#include "VscanProcess.h"
#include "WidgetActions.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString PortName = QStringLiteral("ttyVSCAN0");

} // namespace

class TestCable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pulledCableIsWaitedForAndTheListIsKept();

private:
    void signalScanner(int number) { ::kill(pid_t(m_scanner->process().processId()), number); }
    // Scans code and waits until the window holds entries entries.
    bool scanInto(RX &rx, const QByteArray &code, int entries);

    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<VscanProcess> m_scanner;
    std::unique_ptr<RIC> m_ric;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};

void TestCable::init()
{
    m_dev = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid() && m_data->isValid());
    m_scanner = std::make_unique<VscanProcess>(m_dev->filePath(PortName),
                                               QStringList{QStringLiteral("--every"), QStringLiteral("0")});
    QVERIFY2(m_scanner->start(), qPrintable(m_scanner->output() + m_scanner->errors()));
    m_ric = std::make_unique<RIC>(PortEnumerator(m_dev->path(), {}, QString(), QString()));
    m_ric->show();
    m_boxes = std::make_unique<MessageBoxAnswerer>();
}

void TestCable::cleanup()
{
    if (m_boxes)
        QCOMPARE(m_boxes->pending(), 0);
    m_boxes.reset();
    m_ric.reset();
    m_scanner.reset();
    m_data.reset();
    m_dev.reset();
}

bool TestCable::scanInto(RX &rx, const QByteArray &code, int entries)
{
    m_scanner->scan(code);
    return QTest::qWaitFor([&] { return rx.entryCount() >= entries; }, 5000);
}

void TestCable::pulledCableIsWaitedForAndTheListIsKept()
{
    auto *ports = m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"));
    auto *indicator = m_ric->findChild<QLabel *>(QStringLiteral("Label1"));
    ports->setCurrentText(PortName);
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));

    RX rx(m_ric->session(), RX::Mode::Serial, m_data->path(), m_ric.get());
    rx.show();
    QVERIFY(scanInto(rx, "111", 1));
    QVERIFY(scanInto(rx, "222", 2));

    const QString caption = rx.windowTitle();

    // Pulled: the program lets the port go by itself, says so in words where the user looks, and
    // waits for the scanner.
    QElapsedTimer sincePull;
    qint64 disconnectedAfter = -1;
    connect(&m_ric->session(), &ScannerSession::deviceLost, this,
            [&] { disconnectedAfter = sincePull.elapsed(); });
    sincePull.start();
    signalScanner(SIGUSR1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_ric->session().isConnected(), 3000);
    qInfo("not connected %lld ms after the pull", disconnectedAfter);
    QCOMPARE(m_ric->session().state(), ScannerSession::State::WaitingForReturn);
    QCOMPARE(m_ric->indicatorColour(), RIC::NotConnectedColour);
    QCOMPARE(indicator->accessibleName(),
             QStringLiteral("Not connected: waiting for %1 to come back").arg(PortName));
    QVERIFY(m_ric->windowTitle().contains(PortName));
    QCOMPARE(rx.windowTitle(), caption + QStringLiteral(" - scanner disconnected, waiting for it to come back"));
    QVERIFY(ports->isEnabled());
    QCOMPARE(rx.listBytes().value_or("<none>"), QByteArray("111\r\n222\r\n"));

    // Plugged back in: taken back without a click.
    QTRY_VERIFY(ports->findText(PortName) < 0);
    QElapsedTimer sincePlug;
    qint64 connectedAfter = -1;
    connect(&m_ric->session(), &ScannerSession::stateChanged, this, [&](ScannerSession::State state) {
        if (state == ScannerSession::State::Connected)
            connectedAfter = sincePlug.elapsed();
    });
    sincePlug.start();
    signalScanner(SIGUSR2);
    QTRY_VERIFY_WITH_TIMEOUT(m_ric->session().isConnected(), 5000);
    qInfo("connected again %lld ms after the plug", connectedAfter);
    QCOMPARE(m_ric->indicatorColour(), RIC::ConnectedColour);
    QCOMPARE(indicator->accessibleName(), QStringLiteral("Connected"));
    QCOMPARE(rx.windowTitle(), caption);
    QCOMPARE(ports->currentText(), PortName);
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));

    // The list from before is whole, and what is scanned now is added to it.
    QVERIFY(scanInto(rx, "333", 3));
    QCOMPARE(rx.listBytes().value_or("<none>"), QByteArray("111\r\n222\r\n333\r\n"));
    QVERIFY(m_scanner->faults().isEmpty());
    m_boxes->answer(QMessageBox::Yes); // three codes never appended
    click(rx, "Command3");
    QVERIFY(!rx.isVisible());
}

QTEST_MAIN(TestCable)
#include "tst_e2e_cable.moc"
