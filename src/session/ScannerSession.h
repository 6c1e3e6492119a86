#pragma once

#include "DeviceReturnWatcher.h"
#include "FrameSender.h"
#include "PortClaim.h"
#include "PortEnumerator.h"
#include "PortIdentity.h"
#include "PortWatcher.h"
#include "ScanLines.h"
#include "SerialLink.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

// Why a send was refused; nothing at all was written.
enum class SendRefusal {
    NotConnected, // no port is open, it is being reopened, or its device is waited for
    Busy,         // another send runs
    NotFramed,    // a command too long to frame
};

// A send to an open port as it ended, for a record of what the scanner was told.
struct SendReport
{
    PortIdentity device; // the device of the port it went to
    QList<std::optional<QByteArray>> commands;
    std::optional<SendRefusal> refusal; // nothing was written
    SendOutcome outcome = SendOutcome::Sent;
    qsizetype framesWritten = 0; // the frames that left before a cut, the preamble not counted
};

// The scanner as every front end sees it: the one serial link and its claim, the connection and
// every change of it, the one sender of decoder packets, and the codes the scanner sends. Front
// ends call it and follow its signals; it never waits inside the event loop and shows nothing.
//
// NotConnected --connectPort--> Connected --disconnectPort, interface command sent--> NotConnected;
// Connected --lost device--> WaitingForReturn --the same device offered and opened, or
// connectPort--> Connected, or --disconnectPort--> NotConnected;
// Connected --"000603" sent--> Reopening --port open again--> Connected, or --given up, or refused
// for good--> NotConnected.
class ScannerSession : public QObject
{
    Q_OBJECT

public:
    enum class State { NotConnected, Connected, Reopening, WaitingForReturn };
    Q_ENUM(State)

    // Whether a send's commands change the connection: the reopen command starts the reopening,
    // an interface command hands the port over. Commands typed by hand go out as they are.
    enum class CommandEffects { Follow, Ignore };
    // A send while no port is open is refused, or, as the windows send, takes the same pauses as
    // an ordinary send, writes nothing (not even to a port connected during the pauses) and ends
    // as NotConnected.
    enum class WhenClosed { Refuse, KeepThePauses };

    // After the reopen command: the port is closed and opened again this long after the send, and
    // a scanner that is not back is waited for until this long after the send.
    static constexpr int ReopenDelayMs = 2500;
    static constexpr int ReopenGiveUpMs = 10000;
    // The pause around closing and reopening the port.
    static constexpr int ReopenPauseMs = 100;
    // While the port is back but refused (held, or its group not set yet) it is tried this often;
    // comings and goings of the port itself are heard from the device folder.
    static constexpr int ReopenRetryMs = 250;

    explicit ScannerSession(PortEnumerator ports, QObject *parent = nullptr);
    ~ScannerSession() override;

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // The port choice is open while not connected, also while a lost device is waited for. The
    // reopening opens the port it had; it opens the choice only once that device has gone away,
    // though it goes on waiting for it.
    bool isPortChoiceOpen() const { return m_portChoiceOpen; }
    // The name given to the last Connect that succeeded, or the one a lost device came back as.
    // While a lost device is waited for, the name it had.
    QString portName() const { return m_portName; }
    QString deviceDir() const { return m_link.deviceDir(); }
    // The ports offered now, read afresh, and the enumerator that offers them and tells what
    // device is behind each: the one the session was made with.
    QStringList portNames() const { return m_ports.portNames(); }
    const PortEnumerator &ports() const { return m_ports; }
    // The device of the open port as the system described it when it was opened.
    const PortIdentity &identity() const { return m_identity; }

    // Opens the port the name gives from its fourth character on; nothing when connected. While a
    // lost device is waited for, an opening that succeeds ends the wait; a refused one keeps it.
    std::optional<PortOpenFailure> connectPort(const QString &portName);
    // Closes the port; also ends a running send (cut), the reopening and the wait for a lost
    // device. Cannot fail.
    void disconnectPort();
    // Why the last opening (Connect, or an attempt of the reopening) failed.
    const std::optional<PortOpenFailure> &lastOpenFailure() const { return m_link.openFailure(); }
    // While a lost device is waited for: why it is back but not taken (held by another program,
    // say), its device the port name it came back as; none while it is away.
    const std::optional<PortOpenFailure> &returnRefusal() const { return m_returnRefusal; }

    bool isSending() const { return m_sending; }
    // How long the port is still to be held after the last send for the scanner's pause before
    // the next preamble, whoever sends it (FrameSender::quietLeftMs).
    int quietLeftMs() const { return m_sender.quietLeftMs(); }
    // Starts one send and returns at once; sendFinished tells how it ended. Nothing is sent
    // while the port is being reopened; while a lost device is waited for it is as not connected.
    std::optional<SendRefusal> send(const QList<std::optional<QByteArray>> &commands,
                                    CommandEffects effects = CommandEffects::Follow,
                                    WhenClosed whenClosed = WhenClosed::Refuse);

    // While receiving, what the scanner sends is read as it arrives and completed codes come out
    // of entriesReceived; otherwise it waits in the port. Switching on starts a fresh line.
    // Receiving stays on while a lost device is waited for: it goes on once the device is back,
    // on a fresh line.
    void setReceiving(bool receiving);
    // Throws away what waits in the input.
    void flushInput();

    // The link itself, for inspection; front ends go through the session.
    SerialLink &link() { return m_link; }

signals:
    // The device folder changed (a port came or went, or udev changed a node) and names are the
    // ports offered now. Changes heard before the next pass of the event loop are told once, on
    // that pass. The session follows them itself first: the reopening and the wait for a lost
    // device try again.
    void portsChanged(const QStringList &names);
    void stateChanged(ScannerSession::State state);
    void portChoiceChanged(bool open);
    void sendingChanged(bool sending);
    void sendFinished(SendOutcome outcome);
    // Each send to an open port once it has ended or been refused (a send to a closed port, which
    // only keeps the pauses, reaches no scanner and is not reported). Comes before sendFinished.
    void sendReported(const SendReport &report);
    // The reopening found the port missing or refused and waits for it.
    void reopeningWaits();
    // The reopening has ended: connected again, or not (lastOpenFailure() says why).
    void reopeningFinished(bool reopened);
    // Whole entries back to back (splitEntries parts them).
    void entriesReceived(const QByteArray &entries);
    // The device went away while connected; the session now waits for it (WaitingForReturn).
    void deviceLost();
    // The lost device came back refused, or the refusal changed or ended (returnRefusal()).
    void returnRefusalChanged();

private:
    void setState(State state);
    void updatePortChoice();
    void finishSend(SendOutcome outcome);
    std::optional<SendRefusal> refuse(SendRefusal refusal, const QList<std::optional<QByteArray>> &commands);
    void handleDeviceLost();
    void receive();
    void startReopening();
    void closeForReopening();
    void tryReopening();
    void finishReopening(bool reopened);
    void stopReopening();
    void claimReturnedDevice(const QString &portName);
    void retryReturnedDevice();
    void setReturnRefusal(std::optional<PortOpenFailure> refusal);

    PortEnumerator m_ports;
    SerialLink m_link;
    FrameSender m_sender;
    // The one watch on the device folder for the session and everything that follows it.
    PortWatcher m_portWatcher;
    State m_state = State::NotConnected;
    bool m_portChoiceOpen = true;
    bool m_lostWhileReopening = false;
    QString m_portName;
    // What the running send does to the connection once it has been sent.
    bool m_sending = false;
    bool m_sendReopens = false;
    bool m_sendHandsOver = false;
    bool m_sendToPort = false;
    QList<std::optional<QByteArray>> m_sendCommands;
    bool m_receiving = false;
    ScanLineAssembler m_assembler;
    // The steps of the reopening; the give-up timer counts from the send.
    QTimer m_reopenDelay;
    QTimer m_reopenPause;
    QTimer m_reopenRetry;
    QTimer m_reopenGiveUp;
    bool m_reopenWaits = false;
    // The device of the open port, read while it is there: once it is gone the system no longer
    // tells what it was.
    PortIdentity m_identity;
    DeviceReturnWatcher m_returnWatcher;
    // While the device is back but refused it is tried again this often, as the reopening does:
    // a holder that quits changes nothing in the device folder.
    QTimer m_returnRetry;
    QString m_returnedPortName;
    std::optional<PortOpenFailure> m_returnRefusal;
};
