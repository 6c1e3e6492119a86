// The engine without windows: each change of the connection, the paced sender, the reopening
// after "000603" and the wait for a lost device, driven through pseudo-terminals and followed
// through the session's signals.
#include "DecoderPacket.h"
#include "FakeSysfs.h"
#include "NothingHappens.h"
#include "PacketTrace.h"
#include "PortHolders.h"
#include "ScannerSession.h"
#include "VirtualPort.h"
#include "UnreadBytes.h"

#include <QCoreApplication>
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
    // The folder is declared first so that it exists before the port and the session are built
    // from its path, and is removed after both are gone, since members are destroyed in reverse
    // order.
    QTemporaryDir dev;
    std::unique_ptr<VirtualPort> scanner = std::make_unique<VirtualPort>(dev.path());
    ScannerSession session{PortEnumerator(dev.path(), {})};

    // connectPort() returns the failure, so a value there means refused and an empty optional
    // means open. The result is true once the far side of the pseudo-terminal has noticed the
    // open, at most 5 seconds later. It runs the event loop meanwhile, so timers and signals of
    // the session can fire inside this call.
    bool connect()
    {
        if (!scanner->isValid() || session.connectPort(scanner->linkName()))
            return false;
        // Bytes written before the far side notices the open would be stamped late.
        return QTest::qWaitFor([this] { return scanner->readerSeesPeer(); }, 5000);
    }
};

// Turns the recorded stateChanged emissions into a plain list, oldest first, so that one
// comparison checks the order of the states as well as their number.
QList<State> states(const QSignalSpy &spy)
{
    QList<State> seen;
    for (const QList<QVariant> &arguments : spy)
        seen << arguments.first().value<State>();
    return seen;
}

// One emission may carry several entries, so the number of emissions says nothing about the number
// of codes. Each run is split and the pieces are joined into one list: a run with two codes
// followed by a run with one gives three items.
QList<QByteArray> codes(const QSignalSpy &entries)
{
    QList<QByteArray> all;
    for (const QList<QVariant> &arguments : entries) {
        const QByteArray run = arguments.first().toByteArray();
        // The entries are views into run, which ends with this turn of the loop, so each is copied
        // into an array of its own.
        for (const QByteArrayView entry : splitEntries(run))
            all += entry.toByteArray();
    }
    return all;
}

// Counts the timer events delivered to any object of this thread.
class TimerEventCounter : public QObject
{
public:
    int count = 0;
    // Installed on the application object, the filter sees an event before the object it is meant
    // for. Returning false passes the event on, so counting does not disturb the timers.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

// Scanners that are unplugged and plugged in again: pseudo-terminals linked into a temporary
// device folder, which a fake sysfs tells of as USB devices.
struct Cable
{
    // The order matters here too: the session's enumerator is built from the paths of dev and
    // sysfs, so both stand before it and outlive it. A node waits in staging, outside the folder
    // the session looks at, until sysfs knows its device.
    QTemporaryDir dev;
    QTemporaryDir staging;
    FakeSysfs sysfs;
    ScannerSession session{PortEnumerator(dev.path(), {}, QString(), sysfs.ttyClassDir())};

    bool isValid() const { return dev.isValid() && staging.isValid() && sysfs.isValid(); }
    // A port that sysfs knows before its node appears, as the kernel makes them; without a USB
    // device it is known by its name only.
    std::unique_ptr<VirtualPort> plugIn(const QString &name, const std::optional<FakeSysfs::UsbDevice> &usb)
    {
        // A port without a USB device needs no entry in sysfs, so it can appear in the device
        // folder straight away.
        if (!usb)
            return std::make_unique<VirtualPort>(dev.path(), name);
        // The port is made out of sight, entered in sysfs under its terminal name, then moved into
        // the device folder. Were it made there directly, the session could look it up before
        // sysfs knows its serial number. If any step fails the result is null, which callers must
        // check before they use the port.
        auto port = std::make_unique<VirtualPort>(staging.path(), name);
        if (!port->isValid() || !sysfs.addUsbDevice(FakeSysfs::ttyNameOf(port->linkPath()), *usb)
            || !QFile::rename(port->linkPath(), QDir(dev.path()).filePath(name)))
            return nullptr;
        return port;
    }
    // The device and its node go.
    void unplug(std::unique_ptr<VirtualPort> &port, const QString &name)
    {
        // The pseudo-terminal goes first, then the name. A port that came through staging was
        // moved after it was made, so its node is removed here by its name in the device folder.
        // The result of the removal is not looked at, as the node may already be gone.
        port.reset();
        QFile::remove(QDir(dev.path()).filePath(name));
    }
};

using UsbDevice = std::optional<FakeSysfs::UsbDevice>;

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace. It lets
// the optional travel in a QVariant, which is how a data column holds its values.
Q_DECLARE_METATYPE(UsbDevice)

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void connectAndDisconnect();
    void connectRefusalChangesNothing();
    void sendPacesFramesFromTheSignals();
    void refusedSendWritesNothing_data();
    void refusedSendWritesNothing();
    void sendWithNoPortWritesNothingEvenOnceConnected();
    void nextSendKeepsTheQuietTime();
    void lostDeviceCutsTheSend();
    void interfaceCommandHandsThePortOver_data();
    void interfaceCommandHandsThePortOver();
    void scannedCodesComeOutWhileReceiving();
    void reopeningOpensThePortAgain();
    void reopeningWaitsForARefusedPort_data();
    void reopeningWaitsForARefusedPort();
    void reopeningGivesUpAtItsDeadline();
    void lostDeviceIsWaitedForAndTakenBack_data();
    void lostDeviceIsWaitedForAndTakenBack();
    void refusedReturnKeepsTheWait();
    void waitEnds_data();
    void waitEnds();
    void portsChangedOncePerBurst();
};

void TestSession::connectAndDisconnect()
{
    Bench bench;
    // Both spies are set up before the first connection so that its signals are recorded along
    // with those of the disconnection.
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
    // This is polled because the close is watched from the other end of the pseudo-terminal, which
    // may notice it a little later.
    QTRY_VERIFY(!bench.scanner->isOpenedByPeer());
    // Exactly two changes also proves that the second connectPort() above emitted nothing. The
    // port choice likewise changes twice: closed by the connection, opened again by the
    // disconnection.
    QCOMPARE(states(changes), (QList<State>{State::Connected, State::NotConnected}));
    QCOMPARE(choice.size(), 2);
    QCOMPARE(choice.last().first().toBool(), true);
}

// The name is not in the device folder. The failure is returned and also kept in
// lastOpenFailure(), while the state stays as it was and no signal tells of a change.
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
    // Less than a single pause has gone by, so send() cannot have waited for its frames. The data
    // is still on its way, as isSending() confirms.
    QVERIFY(clock.elapsed() < DecoderFramePauseMs);
    QVERIFY(bench.session.isSending());
    // The ticker measures whether the loop stays free: 30 turns of 10 ms need about 300 ms of
    // running loop. A sender that slept between frames would hold the ticks back and leave the
    // count far below that.
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(10);
    QVERIFY(finished.wait(3000));
    // Three commands go out as one preamble and three frames. Four packets have three pauses
    // between them, so the send cannot finish sooner.
    QVERIFY2(clock.elapsed() >= 3 * DecoderFramePauseMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(turns >= 30, "the event loop did not run during the send");
    QCOMPARE(finished.first().first().value<SendOutcome>(), SendOutcome::Sent);
    // One change when the send begins and one when it ends, not one for each frame.
    QCOMPARE(sending.size(), 2);
    QVERIFY(!bench.session.isSending());
    // The checker answers with a description of the first trouble, and an empty text means that
    // the packets are as expected.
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
    // The first command of this row could be sent by itself. The row shows that the list is taken
    // whole or not at all: the 255 letters of the second text make send() refuse before anything
    // of the first is written.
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
        // A send of two commands is started and its first 16 bytes awaited, so that it is surely
        // under way when the next one is tried.
        QCOMPARE(bench.session.send({"023400", "023300"}), std::nullopt);
        QVERIFY(bench.scanner->waitForBytes(16));
    }
    QCOMPARE(bench.session.send(commands), refusal);
    if (busy) {
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished.size(), 1);
        // The scanner must hold the packets of the running send and nothing else. Together with
        // the single sendFinished, this shows that the refused send neither mixed bytes into the
        // running one nor reported an end of its own.
        const QString problem = checkReceivedPackets(*bench.scanner, expectedPackets({"023400", "023300"}), 300);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    } else {
        QVERIFY(!bench.session.isSending());
        // Bytes sent by a timer would come after send() has returned, so the line is watched for a
        // while instead of being checked once.
        QVERIFY(nothingHappensWithin(300, [&] { return !bench.scanner->received().isEmpty(); }));
        QVERIFY(finished.isEmpty());
    }
}

// The windows' send with no port open keeps its pauses and ends as NotConnected. A port the user
// connects during them must not get the rest of it: frames without their beginning.
void TestSession::sendWithNoPortWritesNothingEvenOnceConnected()
{
    Bench bench;
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    QElapsedTimer clock;
    clock.start();
    // KeepThePauses is what makes send() accept the commands with the port closed; without it the
    // answer is SendRefusal::NotConnected, as in the first row of refusedSendWritesNothing.
    QCOMPARE(bench.session.send({"023400", "023300"}, ScannerSession::CommandEffects::Follow,
                                ScannerSession::WhenClosed::KeepThePauses),
             std::nullopt);
    // The connection has to be made while the pauses still run. The wait below looks for an
    // emission that comes after it starts, so one that came during connect() would not count.
    QVERIFY(bench.connect());
    QVERIFY(finished.wait(3000));
    // A preamble and two frames would have two pauses between them, and these are kept although
    // nothing is written.
    QVERIFY2(clock.elapsed() >= 2 * DecoderFramePauseMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.first().first().value<SendOutcome>(), SendOutcome::NotConnected);
    QVERIFY(bench.session.isConnected());
    QVERIFY(nothingHappensWithin(300, [&] { return !bench.scanner->received().isEmpty(); }));
}

// A second send started the moment the first one finished (a button pressed again at once)
// still leaves the scanner its quiet time before the next preamble.
void TestSession::nextSendKeepsTheQuietTime()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy finished(&bench.session, &ScannerSession::sendFinished);
    QElapsedTimer sinceFirst;
    qint64 secondTook = -1;
    connect(&bench.session, &ScannerSession::sendFinished, &bench.session, [&] {
        if (!sinceFirst.isValid()) {
            sinceFirst.start();
            QCOMPARE(bench.session.send({"003204"}), std::nullopt);
        } else {
            secondTook = sinceFirst.elapsed();
        }
    });
    QCOMPARE(bench.session.send({"02340", "1049"}), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 3000);
    // The quiet time before the second preamble and the pause before its frame, both whole.
    QVERIFY2(secondTook >= 2 * DecoderFramePauseMs, qPrintable(QString::number(secondTook)));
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
    // The line is cut once the first 16 bytes are in, during the pause before the first frame. The
    // check of received() below shows that the preamble had arrived and none of the three
    // commands.
    QVERIFY(bench.scanner->waitForBytes(16));
    bench.scanner->hangUp();
    QVERIFY(finished.wait(2000));
    QCOMPARE(finished.first().first().value<SendOutcome>(), SendOutcome::DeviceLost);
    QCOMPARE(lost.size(), 1);
    // A lost device leads to WaitingForReturn, not to NotConnected. For send() the two are alike:
    // the last line gets the NotConnected refusal while the session is waiting.
    QCOMPARE(states(changes), QList<State>{State::WaitingForReturn});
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
    // The blanks around the command must not keep it from being recognised.
    QTest::newRow("000601 with blanks") << QByteArray(" 000601 ") << Effects::Follow << true;
    // The same command as in the second row, but with Ignore the session does not act on its
    // meaning and keeps the port open.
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
    // The state is noted inside the emission, because it must already have changed by then: a slot
    // that reacts to sendFinished has to see the port handed over. Reading the state after the
    // wait alone would not show this order.
    State stateWhenFinished = State::Connected;
    connect(&bench.session, &ScannerSession::sendFinished, &bench.session,
            [&] { stateWhenFinished = bench.session.state(); });
    QCOMPARE(bench.session.send({command}, effects), std::nullopt);
    QVERIFY(finished.wait(2000));
    const State expected = handedOver ? State::NotConnected : State::Connected;
    QCOMPARE(stateWhenFinished, expected);
    QCOMPARE(bench.session.state(), expected);
    // Closing the port must not cut off the command that caused it, so more than the 16 bytes of
    // the preamble have to arrive in the rows that hand the port over as well.
    QVERIFY(bench.scanner->waitForBytes(32));
    QCOMPARE(bench.scanner->isOpenedByPeer(), !handedOver);
}

void TestSession::scannedCodesComeOutWhileReceiving()
{
    Bench bench;
    QVERIFY(bench.connect());
    QSignalSpy entries(&bench.session, &ScannerSession::entriesReceived);
    QVERIFY(bench.scanner->send("BEFORE\r\n"));
    QTRY_COMPARE(unreadBytes(bench.session.link()), 8);
    QVERIFY(entries.isEmpty()); // not receiving: it waits in the port

    bench.session.flushInput();
    bench.session.setReceiving(true);
    QVERIFY(bench.scanner->send("AB"));
    QVERIFY(bench.scanner->send("C\r\nDEF\r"));
    QTRY_COMPARE(codes(entries).size(), 2);
    QCOMPARE(codes(entries), (QList<QByteArray>{"ABC\r\n", "DEF\r\n"}));

    bench.session.setReceiving(false);
    QVERIFY(bench.scanner->send("GHI\r\n"));
    QTRY_COMPARE(unreadBytes(bench.session.link()), 5);
    QVERIFY(nothingHappensWithin(100, [&] { return codes(entries).size() != 2; }));
    QCOMPARE(unreadBytes(bench.session.link()), 5);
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
    // No port is open during the reopening, yet the choice stays closed and connectPort() answers
    // AlreadyOpen, so the user cannot start a second connection that the reopening would run into.
    // A session waiting for a lost device is different: its choice is open.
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
    // The scanner still holds the bytes of "000603". They are cleared so that the 32 bytes awaited
    // below can only come from the new send.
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
    // The node is gone before the delay is over, so the session finds no port and reports that it
    // waits. The device is brought back after that report, which makes sure that a retry has to
    // find it.
    QVERIFY(waits.wait(ScannerSession::ReopenDelayMs + 2000));

    // Its device comes back under another name first; its usual name follows, refused for now.
    VirtualPort device(bench.dev.path(), QStringLiteral("ttyX0"));
    const QString name = QDir(bench.dev.path()).filePath(QStringLiteral("ttyV0"));
    std::unique_ptr<UnopenableNode> node;
    std::unique_ptr<LockingProgram> holder;
    if (permission) {
        // The usual name is linked to a node that cannot be opened, while the real device stays
        // reachable as ttyX0. Where such a node cannot be made, just this row is skipped.
        node = std::make_unique<UnopenableNode>(work.filePath(QStringLiteral("nodev")), device.linkPath());
        if (!node->isValid())
            QSKIP("needs root and a file system without devices");
        QVERIFY(QFile::link(node->path(), name));
    } else {
        // The lock is taken before the usual name appears, so the session cannot open the port in
        // between. Both names lead to the same device.
        holder = std::make_unique<LockingProgram>(device.linkPath());
        QVERIFY(holder->isHolding());
        QVERIFY(QFile::link(device.linkPath(), name));
    }
    // Refused attempts must neither end the reopening nor change its state. The kind of the last
    // refusal is kept, so that it can be told why the wait goes on.
    QVERIFY(!finished.wait(1500));
    QCOMPARE(bench.session.lastOpenFailure()->reason, permission
                                                          ? PortOpenFailure::Reason::PermissionDenied
                                                          : PortOpenFailure::Reason::HeldByOther);
    QCOMPARE(bench.session.state(), State::Reopening);
    if (permission) {
        // QFile::link does not replace an existing name, so the old link has to go before the real
        // device can take its place.
        QVERIFY(QFile::remove(name));
        QVERIFY(QFile::link(device.linkPath(), name));
    } else {
        holder->end();
    }
    QVERIFY(finished.wait(ScannerSession::ReopenGiveUpMs));
    // The clock was started before the send, so success here means that a retry opened the port
    // and not that the deadline passed.
    QVERIFY2(sinceSend.elapsed() < ScannerSession::ReopenGiveUpMs,
             qPrintable(QString::number(sinceSend.elapsed())));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(bench.session.state(), State::Connected);
    QTRY_VERIFY(device.isOpenedByPeer());
    // This link was made by hand, and no VirtualPort owns it, so it is removed by hand.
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
    // The device goes for good, so each attempt fails and the session has to stop by itself: not
    // before ReopenGiveUpMs, with false in reopeningFinished and NoSuchPort as the last failure.
    // The port choice is then open again.
    bench.scanner.reset();
    QVERIFY(finished.wait(ScannerSession::ReopenGiveUpMs + 2000));
    QVERIFY2(sinceSend.elapsed() >= ScannerSession::ReopenGiveUpMs,
             qPrintable(QString::number(sinceSend.elapsed())));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(bench.session.lastOpenFailure()->reason, PortOpenFailure::Reason::NoSuchPort);
    QCOMPARE(bench.session.state(), State::NotConnected);
    QCOMPARE(choice.last().first().toBool(), true);
}

// The cable is pulled while codes arrive and put back: the session waits for that device, without
// a timer, and takes it back, also under another name, as Connect does; receiving goes on.
void TestSession::lostDeviceIsWaitedForAndTakenBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<UsbDevice>("usb");
    QTest::addColumn<QString>("nameBack");
    QTest::addColumn<UsbDevice>("usbBack");
    // An empty UsbDevice makes plugIn() leave sysfs alone, so the name is all there is to
    // recognise the device by.
    QTest::newRow("known by its name, back under it")
        << "ttyV0" << UsbDevice{} << "ttyV0" << UsbDevice{};
    // Both the name and the socket change, from ttyACM0 at 1-1.2 to ttyACM1 at 1-1.4. What the two
    // have in common is the serial number SN1, so the session can match them by nothing else.
    QTest::newRow("known by its serial number, back under a new name in another socket")
        << "ttyACM0" << UsbDevice{{"1-1.2", "SN1"}} << "ttyACM1" << UsbDevice{{"1-1.4", "SN1"}};
}

void TestSession::lostDeviceIsWaitedForAndTakenBack()
{
    QFETCH(QString, name);
    QFETCH(UsbDevice, usb);
    QFETCH(QString, nameBack);
    QFETCH(UsbDevice, usbBack);
    Cable cable;
    QVERIFY(cable.isValid());
    ScannerSession &session = cable.session;
    std::unique_ptr<VirtualPort> scanner = cable.plugIn(name, usb);
    QVERIFY(scanner && scanner->isValid());
    QCOMPARE(session.connectPort(name), std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return scanner->readerSeesPeer(); }, 5000));
    session.setReceiving(true);
    QSignalSpy changes(&session, &ScannerSession::stateChanged);
    QSignalSpy lost(&session, &ScannerSession::deviceLost);
    QSignalSpy choice(&session, &ScannerSession::portChoiceChanged);
    QSignalSpy entries(&session, &ScannerSession::entriesReceived);
    QVERIFY(scanner->send("ONE\r\n"));
    QTRY_COMPARE(codes(entries).size(), 1);
    // Half a code when the cable goes: it must not be glued to the first one after the return.
    QVERIFY(scanner->send("HAL"));
    QTRY_COMPARE(unreadBytes(session.link()), 0);

    cable.unplug(scanner, name);
    QTRY_COMPARE(session.state(), State::WaitingForReturn);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(states(changes), QList<State>{State::WaitingForReturn});
    QVERIFY(session.isPortChoiceOpen());
    QCOMPARE(choice.size(), 1);
    QVERIFY(!session.isConnected());
    QCOMPARE(session.portName(), name);
    QCOMPARE(session.send({"003204"}), SendRefusal::NotConnected);
    // A Connect that is refused leaves the wait as it was.
    QCOMPARE(session.connectPort(QStringLiteral("ttyNOPE3"))->reason, PortOpenFailure::Reason::NoSuchPort);
    QCOMPARE(session.state(), State::WaitingForReturn);

    // Waiting costs no timer: none of the session's runs, and no timer event comes at all.
    for (const QTimer *timer : session.findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    TimerEventCounter timers;
    QCoreApplication::instance()->installEventFilter(&timers);
    QTest::qWait(300);
    QCoreApplication::instance()->removeEventFilter(&timers);
    QCOMPARE(timers.count, 0);
    QCOMPARE(session.state(), State::WaitingForReturn);

    scanner = cable.plugIn(nameBack, usbBack);
    QVERIFY(scanner && scanner->isValid());
    QTRY_COMPARE_WITH_TIMEOUT(session.state(), State::Connected, 5000);
    QCOMPARE(session.portName(), nameBack);
    QCOMPARE(states(changes), (QList<State>{State::WaitingForReturn, State::Connected}));
    QVERIFY(!session.isPortChoiceOpen());
    QTRY_VERIFY(scanner->isOpenedByPeer());
    QVERIFY(QTest::qWaitFor([&] { return scanner->readerSeesPeer(); }, 5000));

    // Receiving went on: the next code comes out, on a fresh line.
    QVERIFY(scanner->send("TWO\r\n"));
    QTRY_COMPARE(codes(entries).size(), 2);
    QCOMPARE(codes(entries), (QList<QByteArray>{"ONE\r\n", "TWO\r\n"}));
    QCOMPARE(session.send({"003204"}), std::nullopt);
    QVERIFY(scanner->waitForBytes(16));
}

// The device comes back held by another program: the wait goes on, and the device is taken at the
// next change of the device folder once it is free.
void TestSession::refusedReturnKeepsTheWait()
{
    Bench bench;
    QTemporaryDir staging;
    QVERIFY(bench.connect());
    bench.scanner.reset();
    QTRY_COMPARE(bench.session.state(), State::WaitingForReturn);

    // The device is made and locked outside the device folder. When the link gives it its usual
    // name there, it is already held, so the first attempt to take it back is sure to be refused.
    VirtualPort device(staging.path(), QStringLiteral("ttyV0"));
    LockingProgram holder(device.linkPath());
    QVERIFY(holder.isHolding());
    const QString name = QDir(bench.dev.path()).filePath(QStringLiteral("ttyV0"));
    QVERIFY(QFile::link(device.linkPath(), name));
    // There may be no failure yet on the first turns of this polling, so the optional is tested
    // before its reason is read.
    QTRY_VERIFY(bench.session.lastOpenFailure()
                && bench.session.lastOpenFailure()->reason == PortOpenFailure::Reason::HeldByOther);
    QCOMPARE(bench.session.state(), State::WaitingForReturn);

    holder.end();
    // Releasing the lock changes nothing in the device folder, so a second port is added to bring
    // about such a change. The session must then take ttyV0, the device it waits for, and not the
    // newcomer ttyV1.
    VirtualPort other(bench.dev.path(), QStringLiteral("ttyV1"));
    QTRY_COMPARE_WITH_TIMEOUT(bench.session.state(), State::Connected, 5000);
    QCOMPARE(bench.session.portName(), QStringLiteral("ttyV0"));
    QTRY_VERIFY(device.isOpenedByPeer());
    QVERIFY(QFile::remove(name));
}

// Disconnect, or another port connected, ends the wait: the device that comes back then is left
// alone.
void TestSession::waitEnds_data()
{
    QTest::addColumn<bool>("disconnect");
    QTest::newRow("Disconnect") << true;
    QTest::newRow("another port connected") << false;
}

void TestSession::waitEnds()
{
    QFETCH(bool, disconnect);
    Bench bench;
    // The second port is there before the wait begins, in both rows, so that its appearing is not
    // itself a change of the folder during the wait.
    VirtualPort other(bench.dev.path(), QStringLiteral("ttyV1"));
    QVERIFY(other.isValid());
    QVERIFY(bench.connect());
    bench.scanner.reset();
    QTRY_COMPARE(bench.session.state(), State::WaitingForReturn);

    if (disconnect) {
        bench.session.disconnectPort();
        QCOMPARE(bench.session.state(), State::NotConnected);
    } else {
        QCOMPARE(bench.session.connectPort(QStringLiteral("ttyV1")), std::nullopt);
        QCOMPARE(bench.session.state(), State::Connected);
        QCOMPARE(bench.session.portName(), QStringLiteral("ttyV1"));
        QTRY_VERIFY(other.isOpenedByPeer());
    }
    // The spy starts after the state has settled, so a single entry in it would mean that the
    // session reacted to the returning device.
    QSignalSpy changes(&bench.session, &ScannerSession::stateChanged);
    // The new port gets the same default name, ttyV0, as the one that was lost. A wait still
    // running would take it back.
    bench.scanner = std::make_unique<VirtualPort>(bench.dev.path());
    QVERIFY(nothingHappensWithin(500, [&] { return !changes.isEmpty() || bench.scanner->isOpenedByPeer(); }));
    // After Disconnect the session still names the port it had last, although none is open; after
    // the other connection it names that one.
    QCOMPARE(bench.session.portName(), disconnect ? QStringLiteral("ttyV0") : QStringLiteral("ttyV1"));
}

// Nodes and links come and go in a real device folder. Each burst of changes (the kernel's node
// and udev's link by another name) is told once, on a later pass of the event loop, with the ports
// offered then; also while connected, where provisioning follows the ports all the same.
void TestSession::portsChangedOncePerBurst()
{
    Bench bench;
    QVERIFY(bench.scanner->isValid());
    const QDir dev(bench.dev.path());
    QSignalSpy changes(&bench.session, &ScannerSession::portsChanged);
    const auto toldOnce = [&](const QStringList &expected) {
        if (!changes.isEmpty())
            return QStringLiteral("told from inside the change");
        if (!changes.wait(2000))
            return QStringLiteral("not told");
        if (!nothingHappensWithin(300, [&] { return changes.size() > 1; }))
            return QStringLiteral("told %1 times").arg(changes.size());
        const QStringList told = changes.takeFirst().first().toStringList();
        if (told != expected || bench.session.portNames() != expected)
            return QStringLiteral("told %1").arg(told.join(u' '));
        return QString();
    };

    auto plugged = std::make_unique<VirtualPort>(bench.dev.path(), QStringLiteral("ttyV1"));
    QVERIFY(plugged->isValid());
    QVERIFY(QFile::link(plugged->linkPath(), dev.filePath(QStringLiteral("ttyScanner"))));
    QString problem = toldOnce({"ttyScanner", "ttyV0", "ttyV1"});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QVERIFY(bench.connect());
    QVERIFY(QFile::remove(dev.filePath(QStringLiteral("ttyScanner"))));
    plugged.reset();
    problem = toldOnce({"ttyV0"});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // A node that comes and goes before the event loop runs: one change, and the list without it.
    plugged = std::make_unique<VirtualPort>(bench.dev.path(), QStringLiteral("ttyV2"));
    QVERIFY(plugged->isValid());
    plugged.reset();
    problem = toldOnce({"ttyV0"});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(bench.session.state(), State::Connected);
}

// The main function made here runs the tests under a QCoreApplication, which gives them the event
// loop that the pauses, retries and spies depend on, without needing a display.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
