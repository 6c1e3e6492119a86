#pragma once

#include "DecoderPacket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class DecoderSender;
class SerialLink;

// How a send ended.
enum class SendOutcome {
    // Every write was made. Writes to a closed port fail quietly: the scanner gives no answer
    // either way, so nothing can be told.
    Sent,
    // A text was too long to frame; nothing was written.
    NotFramed,
    // Another send, or the reopening after one, holds the port; nothing was written.
    Busy,
    // The link reported its device gone during the send; nothing was written after that.
    DeviceLost,
};

// Keeps a sender busy while it exists, so no other send can start; released when it is destroyed
// or release() is called. Move-only; an empty hold keeps nothing busy.
class SendHold
{
public:
    SendHold() = default;
    SendHold(SendHold &&other) noexcept;
    SendHold &operator=(SendHold &&other) noexcept;
    SendHold(const SendHold &) = delete;
    SendHold &operator=(const SendHold &) = delete;
    ~SendHold();

    bool isHeld() const { return !m_sender.isNull(); }
    void release();

private:
    friend class DecoderSender;
    explicit SendHold(DecoderSender &sender);

    QPointer<DecoderSender> m_sender;
};

// Writes decoder packets through one link, one send at a time: the one place where frames and
// their pauses go out. The pauses process events, so a click during one would otherwise put a
// second send's packets between the first one's writes. Every window reaches the link's one
// sender, refuses nothing itself, and follows busyChanged to offer no control that starts a send
// (or opens a window that sends) while it is busy.
class DecoderSender : public QObject
{
    Q_OBJECT

public:
    // The sender of this link, made on first use as the link's child, so every window that talks
    // through the link shares its guard.
    static DecoderSender &of(SerialLink &link);

    bool isBusy() const { return m_holds > 0; }

    // Writes the preamble, then for each command pauses DecoderFramePauseMs and writes its frame;
    // an empty place keeps its pause and writes nothing. Every frame is built before the first
    // write. Refused (Busy) while another send or a hold runs. When keepHeld is given and the send
    // was made, the guard passes to it instead of ending with the send: nothing else can send until
    // it is released (the port is about to be reopened after the command).
    SendOutcome send(const QList<std::optional<QByteArray>> &commands, SendHold *keepHeld = nullptr);

signals:
    void busyChanged(bool busy);

private:
    friend class SendHold;
    explicit DecoderSender(SerialLink &link);
    void hold();
    void unhold();
    void write(const QByteArray &packet);

    SerialLink &m_link;
    int m_holds = 0;
    bool m_sending = false;
    bool m_deviceLost = false;
};

// The send operations every window uses, through the link's one sender: the preamble, then each
// command's frame after a pause of DecoderFramePauseMs. Nothing is read back.
SendOutcome SendDecoderSequence(SerialLink &link, const QList<QByteArray> &commands,
                                SendHold *keepHeld = nullptr);
SendOutcome SendDecoderCommand(SerialLink &link, const QByteArray &command,
                               SendHold *keepHeld = nullptr);
