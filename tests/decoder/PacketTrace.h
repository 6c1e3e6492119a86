#pragma once

#include "VirtualPort.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the far side of the port saw, cut into packets: the preamble (its second byte is 01) and
// command frames (16 bytes, or the text length plus 6 when the text is longer than 10). Each
// packet carries the time its first byte arrived.
struct ReceivedPacket
{
    qint64 msecs;
    QByteArray bytes;
};

QList<ReceivedPacket> splitPackets(const QList<VirtualPort::Chunk> &chunks);

// The bytes a send of these commands puts on the wire: preamble, then each frame.
QList<QByteArray> expectedPackets(const QList<QByteArray> &commands);
int totalSize(const QList<QByteArray> &packets);

// The kernel hands pseudo-terminal bytes to the far side through a work queue, and the reader
// thread stamps them when it is next scheduled; on a busy machine a packet can be stamped late,
// and the gap after it looks that much shorter. A gap the program held to 200 ms has been seen
// here at 179 ms, and vscan at 175 ms under load, so far-side gaps get vscan's own allowance:
// they show that each pause is there (a frame sent without one comes within milliseconds). That
// the pauses are complete shows in how long a send takes, which is checked without it.
inline constexpr int ArrivalJitterMs = 50;

// Empty when the packets are the expected ones and every command frame came at least
// DecoderFramePauseMs (less the arrival jitter) after the packet before it; otherwise what is wrong.
QString checkPackets(const QList<ReceivedPacket> &received, const QList<QByteArray> &expected);

// Waits for the expected packets' bytes at the far side, then for quietMs in which nothing more may
// arrive, and checks what came as checkPackets does: empty when all is well, otherwise what is
// wrong (bytes missing or extra among it).
QString checkReceivedPackets(const VirtualPort &scanner, const QList<QByteArray> &expected, int quietMs);
