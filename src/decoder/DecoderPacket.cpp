#include "DecoderPacket.h"

#include "SerialLink.h"
#include "Waits.h"

#include <QCoreApplication>

#include <utility>

namespace {

constexpr char FrameStart = 0x02;
constexpr char CommandCode = char(0x82);
constexpr char FrameEnd = 0x03;
constexpr int PaddedTextLength = 10;

} // namespace

QByteArray DecoderPreamble()
{
    QByteArray preamble("\x02\x01\x02\xD0\x07\x08\xAA\x0A\x0A\x00\x00\x00\x00\x00\x03", 15);
    preamble.append(char(DecoderChecksum(preamble)));
    return preamble;
}

quint8 DecoderChecksum(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (const char byte : bytes)
        sum += quint8(byte);
    // 256 - 0 would not fit in a byte; 0 keeps the sum of the whole packet a multiple of 256.
    return quint8((256 - sum % 256) % 256);
}

std::optional<QByteArray> BuildDecoderFrame(const QByteArray &command)
{
    if (command.size() > MaxDecoderCommandLength)
        return std::nullopt;
    QByteArray frame;
    frame.reserve(std::max<qsizetype>(command.size(), PaddedTextLength) + 6);
    frame.append(FrameStart);
    frame.append(FrameStart);
    frame.append(char(command.size() + 1));
    frame.append(CommandCode);
    frame.append(command);
    if (command.size() < PaddedTextLength)
        frame.append(PaddedTextLength - command.size(), '\0');
    frame.append(FrameEnd);
    frame.append(char(DecoderChecksum(frame)));
    return frame;
}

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
