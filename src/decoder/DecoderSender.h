#pragma once

#include "DecoderPacket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>

class DecoderSender;
class SerialLink;

enum class SendOutcome {
    Sent,       // every write was made; to a closed port they fail unnoticed, as nothing answers
    NotFramed,  // a text too long to frame; nothing was written
    Busy,       // another send, or a hold, has the port; nothing was written
    DeviceLost, // the device went away during the send; nothing was written after that
};

// Keeps a sender busy while it holds it; move-only, released by release() or when destroyed.
class SendHold
{
public:
    SendHold() = default;
    SendHold(SendHold &&other) noexcept : m_sender(std::exchange(other.m_sender, nullptr)) {}
    SendHold &operator=(SendHold &&other) noexcept;
    ~SendHold() { release(); }

    bool isHeld() const { return !m_sender.isNull(); }
    void release();

private:
    friend class DecoderSender;
    explicit SendHold(DecoderSender &sender);

    QPointer<DecoderSender> m_sender;
};

// Writes decoder packets through one link, one send at a time. The pauses process events, so a
// click during one would otherwise put a second send's packets between the first one's writes;
// windows follow busyChanged to offer no control that starts a send while one runs.
class DecoderSender : public QObject
{
    Q_OBJECT

public:
    // The link's one sender, made on first use as its child.
    static DecoderSender &of(SerialLink &link);

    bool isBusy() const { return m_holds > 0; }

    // Writes the preamble, then for each command pauses DecoderFramePauseMs and writes its frame
    // (an empty place only pauses); every frame is built first. A send that was made passes its
    // guard to keepHeld, if given, so nothing else is sent until that is released.
    SendOutcome send(const QList<std::optional<QByteArray>> &commands, SendHold *keepHeld = nullptr);

signals:
    void busyChanged(bool busy);

private:
    friend class SendHold;
    explicit DecoderSender(SerialLink &link);
    void hold();
    void unhold();

    SerialLink &m_link;
    int m_holds = 0;
};

// Sends through the link's one sender.
SendOutcome SendDecoderSequence(SerialLink &link, const QList<QByteArray> &commands,
                                SendHold *keepHeld = nullptr);
SendOutcome SendDecoderCommand(SerialLink &link, const QByteArray &command,
                               SendHold *keepHeld = nullptr);
