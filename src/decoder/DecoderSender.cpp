#include "DecoderSender.h"

#include "SerialLink.h"
#include "Waits.h"

#include <QCoreApplication>

#include <utility>

SendHold::SendHold(DecoderSender &sender) : m_sender(&sender)
{
    sender.hold();
}

SendHold::SendHold(SendHold &&other) noexcept : m_sender(std::exchange(other.m_sender, nullptr))
{
}

SendHold &SendHold::operator=(SendHold &&other) noexcept
{
    if (this != &other) {
        release();
        m_sender = std::exchange(other.m_sender, nullptr);
    }
    return *this;
}

SendHold::~SendHold()
{
    release();
}

void SendHold::release()
{
    if (DecoderSender *sender = std::exchange(m_sender, nullptr))
        sender->unhold();
}

DecoderSender &DecoderSender::of(SerialLink &link)
{
    auto *sender = link.findChild<DecoderSender *>(QString(), Qt::FindDirectChildrenOnly);
    return sender ? *sender : *new DecoderSender(link);
}

DecoderSender::DecoderSender(SerialLink &link) : QObject(&link), m_link(link)
{
    connect(&m_link, &SerialLink::deviceLost, this, [this] {
        if (m_sending)
            m_deviceLost = true;
    });
}

void DecoderSender::hold()
{
    if (m_holds++ == 0)
        emit busyChanged(true);
}

void DecoderSender::unhold()
{
    if (--m_holds == 0)
        emit busyChanged(false);
}

void DecoderSender::write(const QByteArray &packet)
{
    // Once the device is gone the rest of the send is dropped: a port opened again meanwhile would
    // get frames without the beginning of their send.
    if (!m_deviceLost)
        m_link.write(packet);
}

SendOutcome DecoderSender::send(const QList<std::optional<QByteArray>> &commands, SendHold *keepHeld)
{
    if (isBusy())
        return SendOutcome::Busy;
    QList<std::optional<QByteArray>> frames;
    frames.reserve(commands.size());
    for (const std::optional<QByteArray> &command : commands) {
        if (!command) {
            frames.append(std::nullopt);
            continue;
        }
        std::optional<QByteArray> frame = BuildDecoderFrame(*command);
        if (!frame)
            return SendOutcome::NotFramed;
        frames.append(std::move(frame));
    }

    SendHold sending(*this);
    m_sending = true;
    m_deviceLost = false;
    // The windows show their controls unavailable now, so that repaint is not done inside the
    // first pause, while the scanner's side is receiving the preamble.
    QCoreApplication::processEvents();
    // A failed write (port closed) changes nothing: the scanner gives no answer either way, and
    // the pauses keep their rhythm.
    write(DecoderPreamble());
    for (const std::optional<QByteArray> &frame : std::as_const(frames)) {
        WaitMilliseconds(DecoderFramePauseMs);
        if (frame)
            write(*frame);
    }
    m_sending = false;

    if (m_deviceLost)
        return SendOutcome::DeviceLost;
    if (keepHeld)
        *keepHeld = std::move(sending);
    return SendOutcome::Sent;
}

SendOutcome SendDecoderSequence(SerialLink &link, const QList<QByteArray> &commands,
                                SendHold *keepHeld)
{
    return DecoderSender::of(link).send({commands.cbegin(), commands.cend()}, keepHeld);
}

SendOutcome SendDecoderCommand(SerialLink &link, const QByteArray &command, SendHold *keepHeld)
{
    return SendDecoderSequence(link, {command}, keepHeld);
}
