/*
 * Turns the timed chunks seen at the far side of a port back into packets and compares them with
 * what a send should have produced. splitPackets cuts the bytes, expectedPackets builds the
 * reference, and checkPackets compares contents first and pauses second; checkReceivedPackets
 * waits for the bytes and then joins these steps.
 */
#include "PacketTrace.h"

#include "DecoderPacket.h"
#include "NothingHappens.h"

QList<ReceivedPacket> splitPackets(const QList<VirtualPort::Chunk> &chunks)
{
    QByteArray bytes;
    QList<qint64> stamps;
    for (const VirtualPort::Chunk &chunk : chunks) {
        // A packet may be spread over chunks and a chunk may hold several packets, so the bytes
        // are joined and each one keeps its own time stamp.
        bytes += chunk.bytes;
        stamps.append(QList<qint64>(chunk.bytes.size(), chunk.msecs));
    }

    QList<ReceivedPacket> packets;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype size = 16;
        // The third byte is the text length plus one: 0C gives 12 - 1 + 6 = 17 bytes, while 07
        // gives 12 and is raised to 16. An incomplete tail comes out of mid() as a short packet.
        if (at + 2 < bytes.size() && bytes[at + 1] == 0x02)
            size = std::max<qsizetype>(16, quint8(bytes[at + 2]) - 1 + 6);
        packets.append({stamps[at], bytes.mid(at, size)});
        at += size;
    }
    return packets;
}

QList<QByteArray> expectedPackets(const QList<QByteArray> &commands)
{
    QList<QByteArray> packets{decoderPreamble()};
    for (const QByteArray &command : commands)
        packets.append(BuildDecoderFrame(command).value());
    return packets;
}

int totalSize(const QList<QByteArray> &packets)
{
    int total = 0;
    for (const QByteArray &p : packets)
        total += int(p.size());
    return total;
}

QString checkPackets(const QList<ReceivedPacket> &received, const QList<QByteArray> &expected)
{
    QStringList got;
    QStringList want;
    for (const ReceivedPacket &p : received)
        got << QString::fromLatin1(p.bytes.toHex(' '));
    for (const QByteArray &p : expected)
        want << QString::fromLatin1(p.toHex(' '));
    if (got != want)
        return QStringLiteral("received\n  %1\nexpected\n  %2")
            .arg(got.join(QLatin1String("\n  ")), want.join(QLatin1String("\n  ")));
    for (qsizetype i = 1; i < received.size(); ++i) {
        // A preamble starts a send of its own and may follow the previous send's last frame at once.
        if (received[i].bytes == decoderPreamble())
            continue;
        const qint64 gap = received[i].msecs - received[i - 1].msecs;
        if (gap < DecoderFramePauseMs - ArrivalJitterMs)
            return QStringLiteral("packet %1 came %2 ms after the one before").arg(i).arg(gap);
    }
    return {};
}

QString checkReceivedPackets(const VirtualPort &scanner, const QList<QByteArray> &expected, int quietMs)
{
    const int size = totalSize(expected);
    // Too few bytes or too many both show in the packet check.
    if (scanner.waitForBytes(size))
        (void)nothingHappensWithin(quietMs, [&] { return scanner.received().size() > size; });
    return checkPackets(splitPackets(scanner.chunks()), expected);
}
