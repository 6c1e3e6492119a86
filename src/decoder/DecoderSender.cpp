/*
 * Sends decoder frames through a serial link, one send at a time, guarded by a count of holds on
 * the link's single sender. The free functions find that sender and call send(), which frames
 * every command before it takes a hold, then writes with pauses that let other events run. The
 * hold ends with the send, or passes to a caller who asked for it and keeps the sender busy until
 * releasing it.
 */
#include "DecoderSender.h"

#include "SerialLink.h"
#include "Waits.h"

#include <QCoreApplication>

#include <utility>

SendHold::SendHold(DecoderSender &sender) : m_sender(&sender)
{
    sender.hold();
}

SendHold &SendHold::operator=(SendHold &&other) noexcept
{
    // Assigning a hold to itself must not release it. Otherwise the old hold ends first and the
    // other's is taken over without touching the count.
    if (this != &other) {
        release();
        m_sender = std::exchange(other.m_sender, nullptr);
    }
    return *this;
}

void SendHold::release()
{
    // The pointer is emptied first, so a second release() does nothing; a sender already destroyed
    // reads as null.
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

SendOutcome DecoderSender::send(const QList<std::optional<QByteArray>> &commands, SendHold *keepHeld)
{
    if (isBusy())
        return SendOutcome::Busy;
    QList<std::optional<QByteArray>> frames;
    for (const std::optional<QByteArray> &command : commands) {
        // A place without a command gets no frame and is no failure: {A, nothing, B} puts two
        // pauses between A and B.
        std::optional<QByteArray> frame = command ? BuildDecoderFrame(*command) : std::nullopt;
        if (command && !frame)
            return SendOutcome::NotFramed;
        frames.append(std::move(frame));
    }

    SendHold sending(*this);
    bool deviceLost = false;
    const QMetaObject::Connection watch =
        connect(&m_link, &SerialLink::deviceLost, this, [&deviceLost] { deviceLost = true; });
    // Once the device is gone the rest of the send is dropped: a port opened again meanwhile would
    // get frames without the beginning of their send.
    const auto write = [&](const QByteArray &packet) {
        if (!deviceLost)
            m_link.write(packet);
    };
    // The windows show their controls unavailable now, so that repaint is not done inside the
    // first pause, while the scanner's side is receiving the preamble.
    QCoreApplication::processEvents();
    write(decoderPreamble());
    for (const std::optional<QByteArray> &frame : std::as_const(frames)) {
        WaitMilliseconds(DecoderFramePauseMs);
        if (frame)
            write(*frame);
    }
    // The lambda refers to a local variable and the sender outlives this call, so the connection
    // must end here.
    disconnect(watch);

    if (deviceLost)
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
