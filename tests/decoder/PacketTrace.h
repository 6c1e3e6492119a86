#pragma once

#include "VirtualPort.h"
#include "WireDecoder.h"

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

// The far side stamps packets as vscan does, when its reader thread gets the bytes, so a packet
// stamped late shortens the gap after it by as much as vscan's reading jitter: far-side gaps get
// the same allowance. They show that each pause is there (a frame sent without one comes within
// milliseconds); that the pauses are complete shows in how long a send takes, which is checked
// without it.
inline constexpr int ArrivalJitterMs = int(vscan::WireDecoder::ReadingJitterMs);

// Empty when the packets are the expected ones and every command frame came at least
// DecoderFramePauseMs (less the arrival jitter) after the packet before it; otherwise what is wrong.
QString checkPackets(const QList<ReceivedPacket> &received, const QList<QByteArray> &expected);

// Waits for the expected packets' bytes at the far side, then for quietMs in which nothing more may
// arrive, and checks what came as checkPackets does: empty when all is well, otherwise what is
// wrong (bytes missing or extra among it).
QString checkReceivedPackets(const VirtualPort &scanner, const QList<QByteArray> &expected, int quietMs);
