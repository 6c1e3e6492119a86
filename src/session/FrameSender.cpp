/*
 * Sends a preamble and then the frames as a chain of timer steps: writeNext() hands over a packet,
 * checkDrained() waits until it has left, and the pause timer leads back to writeNext(). finish()
 * ends the chain and starts the clock from which the next send measures its first pause.
 */
#include "FrameSender.h"

#include "DecoderPacket.h"
#include "SerialLink.h"

#include <algorithm>
#include <utility>

FrameSender::FrameSender(SerialLink &link, QObject *parent) : QObject(parent), m_link(link)
{
    m_pause.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, and the scanner needs the whole pause.
    m_pause.setTimerType(Qt::PreciseTimer);
    m_drainPoll.setInterval(DrainPollMs);
    m_drainPoll.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &FrameSender::writeNext);
    connect(&m_drainPoll, &QTimer::timeout, this, &FrameSender::checkDrained);
    connect(&m_link, &SerialLink::bytesWritten, this, &FrameSender::checkDrained);
}

void FrameSender::start(QList<std::optional<QByteArray>> frames)
{
    m_frames = std::move(frames);
    m_next = -1;
    m_framesWritten = 0;
    m_sending = true;
    m_cut = false;
    // With no earlier send to keep clear of, the full pause counts as already over.
    const qint64 quiet = m_quietSince.isValid() ? m_quietSince.elapsed() : DecoderFramePauseMs;
    if (quiet >= DecoderFramePauseMs)
        writeNext();
    else
        m_pause.start(int(DecoderFramePauseMs - quiet));
}

void FrameSender::writeNext()
{
    if (!m_sending)
        return;
    // With two frames, m_next goes from -1 to 0 after the preamble, then to 1 and 2; at 2 the send
    // ends once drained.
    const std::optional<QByteArray> packet = m_next < 0 ? decoderPreamble() : m_frames.at(m_next);
    ++m_next;
    if (packet && !m_cut) {
        m_link.write(*packet);
        m_framesWritten += m_next > 0;
    }
    awaitDrain();
}

void FrameSender::awaitDrain()
{
    m_draining = true;
    m_drainDeadline.setRemainingTime(DrainDeadlineMs, Qt::PreciseTimer);
    // If nothing is left to drain, this clears m_draining at once and no polling starts; after the
    // last packet it even finishes the send.
    checkDrained();
    if (m_draining)
        m_drainPoll.start();
}

// The pause counts from the moment the last byte was taken by the line, not handed to the driver:
// at 9600 bit/s a frame alone takes 17 ms to leave.
void FrameSender::checkDrained()
{
    // Both the poll and bytesWritten call this; the flag keeps a late call from restarting the
    // pause.
    if (!m_draining || (m_link.unsentCount() > 0 && !m_drainDeadline.hasExpired()))
        return;
    m_draining = false;
    m_drainPoll.stop();
    if (m_next < m_frames.size())
        m_pause.start(DecoderFramePauseMs);
    else
        finish(m_cut ? SendOutcome::DeviceLost : SendOutcome::Sent);
}

void FrameSender::cut()
{
    m_cut = m_sending;
}

int FrameSender::quietLeftMs() const
{
    if (m_sending)
        return DecoderFramePauseMs;
    if (!m_quietSince.isValid())
        return 0;
    return int(std::max<qint64>(0, DecoderFramePauseMs - m_quietSince.elapsed()));
}

void FrameSender::finish(SendOutcome outcome)
{
    m_pause.stop();
    m_drainPoll.stop();
    m_draining = false;
    m_sending = false;
    m_frames.clear();
    // The clock and the cleared flags must be set before the signal, as a receiver may start the
    // next send from it.
    m_quietSince.start();
    emit finished(outcome);
}
