#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <optional>

class SerialLink;

enum class SendOutcome {
    Sent,       // every packet has left the port
    DeviceLost, // cut: the port went away or was closed during the send; the scanner may hold part
    NotConnected, // no port was open when the send began: the pauses were kept, nothing was written
};

// Writes one send of decoder packets through a link, paced by the event loop: the preamble, then
// each frame (an empty place writes nothing) DecoderFramePauseMs after the packet before it has
// left the port, that is, once the port object's buffer and the driver's output queue are empty.
// A send also starts that long after the previous send's last packet has left. Nothing here
// waits inside the event loop; timers and the port's bytesWritten drive every step.
class FrameSender : public QObject
{
    Q_OBJECT

public:
    // A port that never drains (a stalled far side) holds the next packet no longer than this.
    static constexpr int DrainDeadlineMs = 2000;
    static constexpr int DrainPollMs = 2;

    explicit FrameSender(SerialLink &link, QObject *parent = nullptr);

    bool isSending() const { return m_sending; }
    // The frames of the running or last send that were written, the preamble not counted.
    qsizetype framesWritten() const { return m_framesWritten; }
    // Starts a send of frames already built; the caller makes sure none runs.
    void start(QList<std::optional<QByteArray>> frames);
    // Cuts a running send: nothing more is written, the pauses run out as they would, and it
    // ends as DeviceLost.
    void cut();
    // How much longer the line must stay quiet after the last packet left: a port closed sooner
    // lets the next program's preamble follow too closely. 0 when nothing was sent.
    int quietLeftMs() const;

signals:
    void finished(SendOutcome outcome);

private:
    void writeNext();
    void awaitDrain();
    void checkDrained();
    void finish(SendOutcome outcome);

    SerialLink &m_link;
    QList<std::optional<QByteArray>> m_frames;
    qsizetype m_next = 0; // the frame written next; -1 for the preamble
    qsizetype m_framesWritten = 0;
    bool m_sending = false;
    bool m_cut = false;
    bool m_draining = false;
    QTimer m_pause;
    QTimer m_drainPoll;
    QDeadlineTimer m_drainDeadline;
    // Since the last packet of the previous send left the port.
    QElapsedTimer m_quietSince;
};
