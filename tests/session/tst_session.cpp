// The engine without windows: each change of the connection, the paced sender and the reopening
// after "000603", driven through a pseudo-terminal and followed through the session's signals.
#include "DecoderPacket.h"
#include "NothingHappens.h"
#include "PacketTrace.h"
#include "PortHolders.h"
#include "ScannerSession.h"
#include "VirtualPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using State = ScannerSession::State;

namespace {

using Commands = QList<std::optional<QByteArray>>;

// A session on a temporary device folder holding one scanner port, ttyV0.
struct Bench
{
    QTemporaryDir dev;
    std::unique_ptr<VirtualPort> scanner = std::make_unique<VirtualPort>(dev.path());
    ScannerSession session{PortEnumerator(dev.path(), {})};

    bool connect()
    {
        if (!scanner->isValid() || session.connectPort(scanner->linkName()))
            return false;
        // Bytes written before the far side notices the open would be stamped late.
        return QTest::qWaitFor([this] { return scanner->readerSeesPeer(); }, 5000);
    }
};

QList<State> states(const QSignalSpy &spy)
{
    QList<State> seen;
    for (const QList<QVariant> &arguments : spy)
        seen << arguments.first().value<State>();
    return seen;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void connectAndDisconnect();
    void connectRefusalChangesNothing();
    void sendPacesFramesFromTheSignals();
    void refusedSendWritesNothing_data();
    void refusedSendWritesNothing();
    void nextSendKeepsTheQuietTime();
    void lostDeviceCutsTheSend();
    void interfaceCommandHandsThePortOver_data();
    void interfaceCommandHandsThePortOver();
    void scannedCodesComeOutWhileReceiving();
    void reopeningOpensThePortAgain();
    void reopeningWaitsForARefusedPort_data();
    void reopeningWaitsForARefusedPort();
    void reopeningGivesUpAtItsDeadline();
};

void TestSession::connectAndDisconnect()
{
    Bench bench;
    QSignalSpy changes(&bench.session, &ScannerSession::stateChanged);
    QSignalSpy choice(&bench.session, &ScannerSession::portChoiceChanged);
    QVERIFY(bench.session.isPortChoiceOpen());

    QVERIFY(bench.connect());
    QCOMPARE(bench.session.state(), State::Connected);
    QCOMPARE(bench.session.portName(), QStringLiteral("ttyV0"));
    QVERIFY(!bench.session.isPortChoiceOpen());
    QVERIFY(bench.scanner->isOpenedByPeer());
    // Connecting again while connected changes nothing.
    QCOMPARE(bench.session.connectPort(QStringLiteral("ttyV0")), std::nullopt);

    bench.session.disconnectPort();
    QTRY_VERIFY(!bench.scanner->isOpenedByPeer());
    QCOMPARE(states(changes), (QList<State>{State::Connected, State::NotConnected}));
    QCOMPARE(choice.size(), 2);
    QCOMPARE(choice.last().first().toBool(), true);
}

void TestSession::connectRefusalChangesNothing()
{
    Bench bench;
    QSignalSpy changes(&bench.session, &ScannerSession::stateChanged);
    const std::optional<PortOpenFailure> failure = bench.session.connectPort(QStringLiteral("ttyNOPE3"));
    QVERIFY(failure);
    QCOMPARE(failure->reason, PortOpenFailure::Reason::NoSuchPort);
    QCOMPARE(bench.session.lastOpenFailure()->reason, PortOpenFailure::Reason::NoSuchPort);
    QCOMPARE(bench.session.state(), State::NotConnected);
    QVERIFY(changes.isEmpty());
}

// send() returns at once; the pauses are the event loop's, so the caller's loop keeps running.
void TestSession::sendPacesFramesFromTheSignals()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy sending(&bench.session, &ScannerSession::sendingChanged);
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    const QList<QByteArray> commands{"02340", "1049", "0213@\r\n-long-text"};

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(bench.session.send({commands.cbegin(), commands.cend()}), std::nullopt);
    QVERIFY(clock.elapsed() < DecoderFramePauseMs);
    QVERIFY(bench.session.isSending());
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(10);
    QVERIFY(finished.wait(3000));
    QVERIFY2(clock.elapsed() >= 3 * DecoderFramePauseMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(turns >= 30, "the event loop did not run during the send");
    QCOMPARE(finished.first().first().value<SendOutcome>(), SendOutcome::Sent);
    QCOMPARE(sending.size(), 2);
    QVERIFY(!bench.session.isSending());
    const QString problem = checkReceivedPackets(*bench.scanner, expectedPackets(commands), 300);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestSession::refusedSendWritesNothing_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<Commands>("commands");
    QTest::addColumn<SendRefusal>("refusal");
    QTest::newRow("not connected") << false << false << Commands{"003204"} << SendRefusal::NotConnected;
    QTest::newRow("another send runs") << true << true << Commands{"003204"} << SendRefusal::Busy;
    QTest::newRow("a text too long to frame, after one that frames")
        << true << false << Commands{"02340", QByteArray(255, 'A')} << SendRefusal::NotFramed;
}

void TestSession::refusedSendWritesNothing()
{
    QFETCH(bool, connected);
    QFETCH(bool, busy);
    QFETCH(Commands, commands);
    QFETCH(SendRefusal, refusal);
    Bench bench;
    if (connected)
        QVERIFY(bench.connect());
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    if (busy) {
        QCOMPARE(bench.session.send({"023400", "023300"}), std::nullopt);
        QVERIFY(bench.scanner->waitForBytes(16));
    }
    QCOMPARE(bench.session.send(commands), refusal);
    if (busy) {
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished.size(), 1);
        const QString problem = checkReceivedPackets(*bench.scanner, expectedPackets({"023400", "023300"}), 300);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    } else {
        QVERIFY(!bench.session.isSending());
        QVERIFY(nothingHappensWithin(300, [&] { return !bench.scanner->received().isEmpty(); }));
        QVERIFY(finished.isEmpty());
    }
}

// A second send started the moment the first one finished (a button pressed again at once)
// still leaves the scanner its quiet time before the next preamble.
void TestSession::nextSendKeepsTheQuietTime()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    bool secondStarted = false;
    connect(&bench.session, &ScannerSession::sendFinished, &bench.session, [&] {
        if (!std::exchange(secondStarted, true))
            QCOMPARE(bench.session.send({"003204"}), std::nullopt);
    });
    QCOMPARE(bench.session.send({"02340", "1049"}), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 3000);
    const QString problem = checkReceivedPackets(
        *bench.scanner, expectedPackets({"02340", "1049"}) + expectedPackets({"003204"}), 200);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ReceivedPacket> packets = splitPackets(bench.scanner->chunks());
    QCOMPARE(packets.size(), 5);
    const qint64 gap = packets[3].msecs - packets[2].msecs;
    QVERIFY2(gap >= DecoderFramePauseMs - ArrivalJitterMs, qPrintable(QString::number(gap)));
}

void TestSession::lostDeviceCutsTheSend()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    QSignalSpy lost(&bench.session, &ScannerSession::deviceLost);
    QSignalSpy changes(&bench.session, &ScannerSession::stateChanged);
    QCOMPARE(bench.session.send({"02341", "1048", "1053"}), std::nullopt);
    QVERIFY(bench.scanner->waitForBytes(16));
    bench.scanner->hangUp();
    QVERIFY(finished.wait(2000));
    QCOMPARE(finished.first().first().value<SendOutcome>(), SendOutcome::DeviceLost);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(states(changes), QList<State>{State::NotConnected});
    QVERIFY(!bench.session.isSending());
    QVERIFY(!bench.session.link().isOpen());
    QCOMPARE(bench.scanner->received(), decoderPreamble());
    QCOMPARE(bench.session.send({"003204"}), SendRefusal::NotConnected);
}

void TestSession::interfaceCommandHandsThePortOver_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<ScannerSession::CommandEffects>("effects");
    QTest::addColumn<bool>("handedOver");
    using Effects = ScannerSession::CommandEffects;
    QTest::newRow("000B0") << QByteArray("000B0") << Effects::Follow << true;
    QTest::newRow("000602") << QByteArray("000602") << Effects::Follow << true;
    QTest::newRow("000601 with blanks") << QByteArray(" 000601 ") << Effects::Follow << true;
    QTest::newRow("typed by hand: sent as it is") << QByteArray("000602") << Effects::Ignore << false;
    QTest::newRow("a setting") << QByteArray("003204") << Effects::Follow << false;
}

void TestSession::interfaceCommandHandsThePortOver()
{
    QFETCH(QByteArray, command);
    QFETCH(ScannerSession::CommandEffects, effects);
    QFETCH(bool, handedOver);
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    State stateWhenFinished = State::Connected;
    connect(&bench.session, &ScannerSession::sendFinished, &bench.session,
            [&] { stateWhenFinished = bench.session.state(); });
    QCOMPARE(bench.session.send({command}, effects), std::nullopt);
    QVERIFY(finished.wait(2000));
    const State expected = handedOver ? State::NotConnected : State::Connected;
    QCOMPARE(stateWhenFinished, expected);
    QCOMPARE(bench.session.state(), expected);
    QVERIFY(bench.scanner->waitForBytes(32));
    QCOMPARE(bench.scanner->isOpenedByPeer(), !handedOver);
}

void TestSession::scannedCodesComeOutWhileReceiving()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy entries(&bench.session, &ScannerSession::entriesReceived);
    QVERIFY(bench.scanner->send("BEFORE\r\n"));
    QTRY_COMPARE(bench.session.link().waitingCount(), 8);
    QVERIFY(entries.isEmpty()); // not receiving: it waits in the port

    bench.session.flushInput();
    bench.session.setReceiving(true);
    QVERIFY(bench.scanner->send("AB"));
    QVERIFY(bench.scanner->send("C\r\nDEF\r"));
    QList<QByteArray> codes;
    QTRY_VERIFY([&] {
        codes.clear();
        for (const QList<QVariant> &arguments : std::as_const(entries))
            codes += arguments.first().value<QList<QByteArray>>();
        return codes.size() == 2;
    }());
    QCOMPARE(codes, (QList<QByteArray>{"ABC\r\n", "DEF\r\n"}));

    bench.session.setReceiving(false);
    QVERIFY(bench.scanner->send("GHI\r\n"));
    QTRY_COMPARE(bench.session.link().waitingCount(), 5);
    QVERIFY(nothingHappensWithin(100, [&] { return entries.size() > 0 && codes.size() != 2; }));
    QCOMPARE(bench.session.link().waitingCount(), 5);
}

// The scanner restarts its line after "000603": the port is closed, then opened again
// ReopenDelayMs after the send; no send is taken meanwhile.
void TestSession::reopeningOpensThePortAgain()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy changes(&bench.session, &ScannerSession::stateChanged);
    QSignalSpy finished(&bench.session, &ScannerSession::reopeningFinished);
    QElapsedTimer sinceSend;
    QCOMPARE(bench.session.send({"000603"}), std::nullopt);
    QTRY_COMPARE(bench.session.state(), State::Reopening);
    sinceSend.start();
    QVERIFY(!bench.session.isPortChoiceOpen());
    QCOMPARE(bench.session.send({"003204"}), SendRefusal::NotConnected);
    QCOMPARE(bench.session.connectPort(QStringLiteral("ttyV0"))->reason,
             PortOpenFailure::Reason::AlreadyOpen);

    QVERIFY(finished.wait(ScannerSession::ReopenDelayMs + 2000));
    QVERIFY2(sinceSend.elapsed() >= ScannerSession::ReopenDelayMs,
             qPrintable(QString::number(sinceSend.elapsed())));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(states(changes), (QList<State>{State::Reopening, State::Connected}));
    QVERIFY(bench.scanner->isOpenedByPeer());
    bench.scanner->clearReceived();
    QCOMPARE(bench.session.send({"003204"}), std::nullopt);
    QVERIFY(bench.scanner->waitForBytes(32));
}

// The port comes back refused (its group not set yet, or another program probing it) and is
// allowed later: the reopening keeps trying until its deadline and opens it.
void TestSession::reopeningWaitsForARefusedPort_data()
{
    QTest::addColumn<bool>("permission");
    QTest::newRow("refused for permission, then granted") << true;
    QTest::newRow("held by another program, then released") << false;
}

void TestSession::reopeningWaitsForARefusedPort()
{
    QFETCH(bool, permission);
    Bench bench;
    QTemporaryDir work;
    QVERIFY(bench.connect());
    QSignalSpy waits(&bench.session, &ScannerSession::reopeningWaits);
    QSignalSpy finished(&bench.session, &ScannerSession::reopeningFinished);
    QElapsedTimer sinceSend;
    sinceSend.start();
    QCOMPARE(bench.session.send({"000603"}), std::nullopt);
    QTRY_COMPARE(bench.session.state(), State::Reopening);
    bench.scanner.reset(); // away from the bus
    QVERIFY(waits.wait(ScannerSession::ReopenDelayMs + 2000));

    // Its device comes back under another name first; its usual name follows, refused for now.
    VirtualPort device(bench.dev.path(), QStringLiteral("ttyX0"));
    const QString name = QDir(bench.dev.path()).filePath(QStringLiteral("ttyV0"));
    std::unique_ptr<UnopenableNode> node;
    std::unique_ptr<LockingProgram> holder;
    if (permission) {
        node = std::make_unique<UnopenableNode>(work.filePath(QStringLiteral("nodev")), device.linkPath());
        if (!node->isValid())
            QSKIP("needs root and a file system without devices");
        QVERIFY(QFile::link(node->path(), name));
    } else {
        holder = std::make_unique<LockingProgram>(device.linkPath());
        QVERIFY(holder->isHolding());
        QVERIFY(QFile::link(device.linkPath(), name));
    }
    QVERIFY(!finished.wait(1500));
    QCOMPARE(bench.session.lastOpenFailure()->reason, permission
                                                          ? PortOpenFailure::Reason::PermissionDenied
                                                          : PortOpenFailure::Reason::HeldByOther);
    QCOMPARE(bench.session.state(), State::Reopening);
    if (permission) {
        QVERIFY(QFile::remove(name));
        QVERIFY(QFile::link(device.linkPath(), name));
    } else {
        holder->end();
    }
    QVERIFY(finished.wait(ScannerSession::ReopenGiveUpMs));
    QVERIFY2(sinceSend.elapsed() < ScannerSession::ReopenGiveUpMs,
             qPrintable(QString::number(sinceSend.elapsed())));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(bench.session.state(), State::Connected);
    QTRY_VERIFY(device.isOpenedByPeer());
    QVERIFY(QFile::remove(name));
}

void TestSession::reopeningGivesUpAtItsDeadline()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy finished(&bench.session, &ScannerSession::reopeningFinished);
    QSignalSpy choice(&bench.session, &ScannerSession::portChoiceChanged);
    QElapsedTimer sinceSend;
    sinceSend.start();
    QCOMPARE(bench.session.send({"000603"}), std::nullopt);
    QTRY_COMPARE(bench.session.state(), State::Reopening);
    bench.scanner.reset();
    QVERIFY(finished.wait(ScannerSession::ReopenGiveUpMs + 2000));
    QVERIFY2(sinceSend.elapsed() >= ScannerSession::ReopenGiveUpMs,
             qPrintable(QString::number(sinceSend.elapsed())));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(bench.session.lastOpenFailure()->reason, PortOpenFailure::Reason::NoSuchPort);
    QCOMPARE(bench.session.state(), State::NotConnected);
    QCOMPARE(choice.last().first().toBool(), true);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
