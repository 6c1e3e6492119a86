#include "ScannerSession.h"

#include "DecoderPacket.h"
#include "CommandEffects.h"

#include <QFileInfo>

#include <utility>

namespace {

QTimer &singleShot(QTimer &timer)
{
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, before the scanner is back.
    timer.setTimerType(Qt::PreciseTimer);
    return timer;
}

} // namespace

ScannerSession::ScannerSession(PortEnumerator ports, QObject *parent)
    : QObject(parent), m_ports(ports), m_link(std::move(ports)), m_sender(m_link),
      m_portWatcher(m_ports.deviceDir()), m_reopenDelay(this), m_reopenPause(this),
      m_reopenRetry(this), m_reopenGiveUp(this), m_returnWatcher(m_ports), m_returnRetry(this)
{
    m_link.setObjectName(QStringLiteral("Comm1"));
    // The reopen delay, a child so it can be found by its name.
    m_reopenDelay.setObjectName(QStringLiteral("Timer1"));
    m_reopenDelay.setInterval(ReopenDelayMs);
    connect(&singleShot(m_reopenDelay), &QTimer::timeout, this, &ScannerSession::closeForReopening);
    connect(&singleShot(m_reopenPause), &QTimer::timeout, this, [this] {
        // After closing: the first attempt; after an attempt that opened: the port is back.
        if (m_link.isOpen())
            finishReopening(true);
        else
            tryReopening();
    });
    connect(&singleShot(m_reopenGiveUp), &QTimer::timeout, this, [this] { finishReopening(false); });
    m_reopenRetry.setInterval(ReopenRetryMs);
    connect(&m_reopenRetry, &QTimer::timeout, this, &ScannerSession::tryReopening);

    // The list is read once per change for every follower; the session's own come first.
    connect(&m_portWatcher, &PortWatcher::portsChanged, this,
            [this] { emit portsChanged(m_ports.portNames()); });
    connect(this, &ScannerSession::portsChanged, this, &ScannerSession::tryReopening);
    connect(this, &ScannerSession::portsChanged, &m_returnWatcher, &DeviceReturnWatcher::look);
    connect(&m_returnWatcher, &DeviceReturnWatcher::deviceReturned, this,
            &ScannerSession::claimReturnedDevice);
    m_returnRetry.setInterval(ReopenRetryMs);
    connect(&m_returnRetry, &QTimer::timeout, this, &ScannerSession::retryReturnedDevice);

    connect(&m_sender, &FrameSender::finished, this, &ScannerSession::finishSend);
    connect(&m_link, &SerialLink::deviceLost, this, &ScannerSession::handleDeviceLost);
    connect(&m_link, &SerialLink::readyRead, this, &ScannerSession::receive);
}

ScannerSession::~ScannerSession()
{
    // Nothing may be reported to front ends that are going away.
    blockSignals(true);
    disconnectPort();
}

void ScannerSession::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (m_state != State::WaitingForReturn) {
        m_returnRetry.stop();
        setReturnRefusal(std::nullopt);
    }
    emit stateChanged(m_state);
    updatePortChoice();
}

void ScannerSession::updatePortChoice()
{
    const bool open = m_state == State::NotConnected || m_state == State::WaitingForReturn
                      || (m_state == State::Reopening && m_lostWhileReopening);
    if (std::exchange(m_portChoiceOpen, open) != open)
        emit portChoiceChanged(open);
}

std::optional<PortOpenFailure> ScannerSession::connectPort(const QString &portName)
{
    if (m_state == State::Connected)
        return std::nullopt;
    if (m_state == State::Reopening)
        return PortOpenFailure{PortOpenFailure::Reason::AlreadyOpen, m_portName};
    m_link.setPortName(portName);
    if (!m_link.open())
        return m_link.openFailure();
    m_returnWatcher.stop();
    m_portName = portName;
    m_identity = m_ports.identity(QFileInfo(m_link.openedDevice()).fileName());
    setState(State::Connected);
    return std::nullopt;
}

void ScannerSession::disconnectPort()
{
    if (m_state == State::Reopening) {
        stopReopening();
        m_link.close();
        setState(State::NotConnected);
        emit reopeningFinished(false);
    }
    m_returnWatcher.stop();
    m_link.close();
    setState(State::NotConnected);
    m_sender.cut();
}

std::optional<SendRefusal> ScannerSession::send(const QList<std::optional<QByteArray>> &commands,
                                                CommandEffects effects, WhenClosed whenClosed)
{
    const bool closed = m_state == State::NotConnected || m_state == State::WaitingForReturn;
    if (m_state == State::Reopening || (closed && whenClosed == WhenClosed::Refuse))
        return SendRefusal::NotConnected;
    if (m_sending)
        return refuse(SendRefusal::Busy, commands);
    QList<std::optional<QByteArray>> frames;
    bool reopens = false;
    bool handsOver = false;
    for (const std::optional<QByteArray> &command : commands) {
        std::optional<QByteArray> frame = command ? BuildDecoderFrame(*command) : std::nullopt;
        if (command && !frame)
            return refuse(SendRefusal::NotFramed, commands);
        frames.append(std::move(frame));
        if (command && effects == CommandEffects::Follow) {
            const CommandEffect effect = commandEffect(*command);
            reopens = reopens || effect == CommandEffect::Reopens;
            handsOver = handsOver || effect == CommandEffect::HandsOver;
        }
    }
    m_sendReopens = reopens;
    m_sendHandsOver = handsOver;
    m_sendToPort = !closed;
    if (m_sendToPort)
        m_sendCommands = commands;
    m_sending = true;
    emit sendingChanged(true);
    m_sender.start(std::move(frames));
    if (closed)
        m_sender.cut(); // a port connected during the pauses must not get the rest of the send
    return std::nullopt;
}

std::optional<SendRefusal> ScannerSession::refuse(SendRefusal refusal,
                                                  const QList<std::optional<QByteArray>> &commands)
{
    if (m_state == State::Connected)
        emit sendReported({m_identity, commands, refusal, SendOutcome::Sent, 0});
    return refusal;
}

// What the send did to the connection comes first, so a front end told the send has finished
// already sees the state it led to.
void ScannerSession::finishSend(SendOutcome outcome)
{
    const bool toPort = std::exchange(m_sendToPort, false);
    if (!toPort)
        outcome = SendOutcome::NotConnected;
    if (outcome == SendOutcome::Sent && m_state == State::Connected) {
        if (m_sendHandsOver) {
            // The scanner now speaks another interface; the user connects again when it is back.
            m_link.close();
            setState(State::NotConnected);
        } else if (m_sendReopens) {
            startReopening();
        }
    }
    m_sendReopens = m_sendHandsOver = false;
    m_sending = false;
    emit sendingChanged(false);
    if (toPort)
        emit sendReported({m_identity, std::exchange(m_sendCommands, {}), std::nullopt, outcome,
                           m_sender.framesWritten()});
    emit sendFinished(outcome);
    // A device that came back during a send written to nowhere is looked for once more.
    if (m_state == State::WaitingForReturn && !m_sending)
        m_returnWatcher.watchFor(m_identity);
}

void ScannerSession::handleDeviceLost()
{
    if (m_state == State::Reopening) {
        // Gone before the delay ran out, or right after it was opened: it is shown as not
        // connected, and the reopening waits for it once more.
        m_lostWhileReopening = true;
        updatePortChoice();
        m_reopenPause.stop();
        tryReopening();
        return;
    }
    setState(State::WaitingForReturn);
    // Once the device is gone the rest of a send is dropped: a port opened again meanwhile would
    // get frames without the beginning of their send.
    m_sender.cut();
    // The code the cable cut short would be glued to the first one after the return.
    m_assembler = {};
    emit deviceLost();
    m_returnWatcher.watchFor(m_identity);
}

// Taken as Connect takes a port. A refusal (udev not yet done with the new node, another program
// holding or probing it) keeps the wait: the device is tried again on a timer while it is there,
// and the watcher tells again at the next change of the device folder.
void ScannerSession::claimReturnedDevice(const QString &portName)
{
    // A send that writes nothing may be running; its remaining frames must not reach the device.
    if (m_state != State::WaitingForReturn || m_sending)
        return;
    m_link.setPortName(portName);
    if (!m_link.open()) {
        PortOpenFailure refusal = *m_link.openFailure();
        // Only a device that is there and refused for now is tried again; anything else (gone
        // again, a hung-up terminal) waits for the next change of the device folder.
        if (refusal.reason != PortOpenFailure::Reason::HeldByOther
            && refusal.reason != PortOpenFailure::Reason::PermissionDenied) {
            m_returnRetry.stop();
            setReturnRefusal(std::nullopt);
            return;
        }
        refusal.device = portName;
        m_returnedPortName = portName;
        m_returnRetry.start();
        setReturnRefusal(std::move(refusal));
        return;
    }
    m_returnWatcher.stop();
    m_portName = portName;
    setState(State::Connected);
}

void ScannerSession::retryReturnedDevice()
{
    const QString portName = m_returnedPortName;
    // Gone again, or another device under its name: the watcher tells when it is back.
    if (!m_ports.identity(portName).sameDevice(m_identity)) {
        m_returnRetry.stop();
        setReturnRefusal(std::nullopt);
        return;
    }
    claimReturnedDevice(portName);
}

void ScannerSession::setReturnRefusal(std::optional<PortOpenFailure> refusal)
{
    const auto same = [](const std::optional<PortOpenFailure> &a, const std::optional<PortOpenFailure> &b) {
        return a.has_value() == b.has_value()
               && (!a || (a->reason == b->reason && a->device == b->device && a->detail == b->detail));
    };
    if (same(refusal, m_returnRefusal))
        return;
    m_returnRefusal = std::move(refusal);
    emit returnRefusalChanged();
}

void ScannerSession::setReceiving(bool receiving)
{
    m_receiving = receiving;
    if (!receiving)
        return;
    m_assembler = {};
    // What arrived before has announced itself already.
    receive();
}

void ScannerSession::receive()
{
    if (!m_receiving)
        return;
    const QByteArray bytes = m_link.read();
    if (bytes.isEmpty())
        return;
    const QByteArray entries = m_assembler.feed(bytes);
    if (!entries.isEmpty())
        emit entriesReceived(entries);
}

void ScannerSession::flushInput()
{
    FlushInput(m_link);
}

void ScannerSession::startReopening()
{
    setState(State::Reopening);
    m_reopenDelay.start();
    m_reopenGiveUp.start(ReopenGiveUpMs);
}

// The scanner restarts its line: the port it had is closed, then opened again.
void ScannerSession::closeForReopening()
{
    m_link.close();
    m_reopenPause.start(ReopenPauseMs);
}

// Tried at the first attempt, whenever the device folder changes, and while the port is back but
// refused. Only a refusal that waiting cannot change ends the reopening before its deadline: a new
// device may refuse the user until udev has set its group, or be probed by another program.
void ScannerSession::tryReopening()
{
    if (m_state != State::Reopening || m_reopenDelay.isActive() || m_link.isOpen()
        || m_reopenPause.isActive())
        return;
    if (m_link.open()) {
        m_reopenRetry.stop();
        m_reopenPause.start(ReopenPauseMs);
        return;
    }
    const PortOpenFailure::Reason reason = m_link.openFailure()->reason;
    if (reason == PortOpenFailure::Reason::NotSerialPort) {
        finishReopening(false);
        return;
    }
    if (reason == PortOpenFailure::Reason::NoSuchPort)
        m_reopenRetry.stop();
    else if (!m_reopenRetry.isActive())
        m_reopenRetry.start();
    if (!m_reopenWaits) {
        m_reopenWaits = true;
        emit reopeningWaits();
    }
}

void ScannerSession::stopReopening()
{
    for (QTimer *timer : {&m_reopenDelay, &m_reopenPause, &m_reopenRetry, &m_reopenGiveUp})
        timer->stop();
    m_reopenWaits = false;
    m_lostWhileReopening = false;
}

// The one place the reopening ends, whichever way.
void ScannerSession::finishReopening(bool reopened)
{
    if (m_state != State::Reopening)
        return;
    stopReopening();
    if (!reopened)
        m_link.close();
    setState(reopened ? State::Connected : State::NotConnected);
    emit reopeningFinished(reopened);
}
