/*
 * Cuts a byte stream into units and lists what is wrong with each. feed() stores the bytes with
 * their arrival times, then parse() has unitEnd() find the end of the front unit and takeUnit()
 * remove, time and classify it. unitEnd() looks just for a boundary, so it stops at the first
 * break in shape; faultsOf() checks the finished unit again and gathers the faults. expire() and
 * flush() hand out a partial packet without waiting for its rest. m_buffer and m_arrival must stay
 * equally long, as takeUnit() indexes both alike.
 */
#include "WireDecoder.h"


#include <algorithm>

namespace vscan {

namespace {

constexpr char Stx = 0x02;
constexpr char PreambleMark = 0x01;
constexpr char FrameMark = 0x02;
// Kept as char to compare equal with QByteArray elements, also where char is signed and this value
// is negative.
constexpr char CommandCode = char(0x82);
constexpr char EndByte = 0x03;

// Gives 0 to 255; where char is signed, a plain 82 hex would count as -126 in lengths and
// messages.
quint8 byteAt(const QByteArray &bytes, int index)
{
    return static_cast<quint8>(bytes.at(index));
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// The shape a frame's length byte gives it.
struct FrameShape
{
    int length = 0;  // L, the command text's length
    int padding = 0;
    int total = 0;

    // The 6 is four bytes before the text plus end and check byte. Length byte 07 gives L 6,
    // padding 4 (offsets 10 to 13) and total 16; 15 hex gives L 20, no padding and total 26. A 00
    // is treated like 01, so L is not negative. The members are initialized in declaration order,
    // which padding and total depend on.
    explicit FrameShape(quint8 lengthByte)
        : length(std::max(int(lengthByte), 1) - 1),
          padding(std::max(0, WireDecoder::ShortFrameSize - 6 - length)),
          total(6 + length + padding)
    {
    }
    int endOffset() const { return total - 2; }
    int checkOffset() const { return total - 1; }
    bool isPadding(int offset) const { return offset >= 4 + length && offset < 4 + length + padding; }
};

} // namespace

QString msText(double ms)
{
    return QString::number(ms, 'f', 1);
}

QByteArray WireDecoder::preamble()
{
    static const QByteArray bytes = QByteArray::fromHex("020102D00708AA0A0A0000000000035B");
    return bytes;
}

// The outer modulo turns 256 into 0. A sum of 600 leaves 88 and gives 168, and 600 + 168 is 3 *
// 256.
quint8 WireDecoder::checkByte(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (const char c : bytes)
        sum += static_cast<quint8>(c);
    return quint8((256 - sum % 256) % 256);
}

void WireDecoder::reset()
{
    m_buffer.clear();
    m_arrival.clear();
    // With no earlier unit, the next one gets gap -1 and no gap check.
    m_lastUnitEndMs = -1;
}

QList<Packet> WireDecoder::feed(const QByteArray &bytes, double msecs)
{
    QList<Packet> done;
    // The stale partial packet must go before the new bytes are appended, or they would be taken
    // for its rest. If its last byte came at 1000 ms, bytes at 1100 still join it and bytes at
    // 1101 do not.
    if (!m_buffer.isEmpty() && msecs - m_arrival.last() > MaxPauseInsidePacketMs)
        done += takeUnit(int(m_buffer.size()));
    m_buffer += bytes;
    m_arrival.insert(m_arrival.size(), bytes.size(), msecs);
    done += parse();
    return done;
}

// Needed for silence after a partial packet, which feed() notices only when more bytes come. The
// bound is the same as there.
QList<Packet> WireDecoder::expire(double nowMs)
{
    if (m_buffer.isEmpty() || nowMs - m_arrival.last() <= MaxPauseInsidePacketMs)
        return {};
    return {takeUnit(int(m_buffer.size()))};
}

QList<Packet> WireDecoder::flush()
{
    if (m_buffer.isEmpty())
        return {};
    return {takeUnit(int(m_buffer.size()))};
}

QList<Packet> WireDecoder::parse()
{
    QList<Packet> done;
    // Each end is at least 1, so every round shortens the buffer.
    while (const int end = unitEnd())
        done += takeUnit(end);
    return done;
}

int WireDecoder::unitEnd() const
{
    const int size = int(m_buffer.size());
    if (size == 0)
        return 0;
    if (m_buffer.at(0) != Stx) {
        // Stray bytes: everything up to the next byte that may start a packet.
        const int next = int(m_buffer.indexOf(Stx));
        // Without a 02 the whole buffer is stray and goes at once, so stray bytes spread over two
        // reads become two units.
        return next > 0 ? next : size;
    }
    if (size < 2)
        return 0;

    // The expected length, and the first offset that breaks the packet's shape (-1 while none).
    int total = PreambleSize;
    int firstFault = -1;
    const char mark = m_buffer.at(1);
    if (mark == PreambleMark) {
        const QByteArray expected = preamble();
        for (int i = 2; i < std::min(size, total) && firstFault < 0; ++i) {
            if (m_buffer.at(i) != expected.at(i))
                firstFault = i;
        }
    } else if (mark == FrameMark) {
        if (size < 3)
            return 0;
        const FrameShape shape(byteAt(m_buffer, 2));
        total = shape.total;
        if (byteAt(m_buffer, 2) == 0)
            firstFault = 2;
        // Stops short of the check byte: a wrong one does not move the frame's end, so it is left
        // to faultsOf().
        for (int i = 3; i < std::min(size, shape.checkOffset()) && firstFault < 0; ++i) {
            const char c = m_buffer.at(i);
            if ((i == 3 && c != CommandCode) || (shape.isPadding(i) && c != 0)
                || (i == shape.endOffset() && c != EndByte))
                firstFault = i;
        }
    } else {
        // An unknown header gives no length, so total stays at the preamble's 16 bytes.
        firstFault = 1;
    }

    if (firstFault < 0)
        return size >= total ? total : 0;
    // A broken packet ends where it should, or sooner where a new packet may begin.
    const int next = int(m_buffer.indexOf(Stx, std::max(firstFault, 1)));
    if (next >= 0 && next < total)
        return next;
    return size >= total ? total : 0;
}

Packet WireDecoder::takeUnit(int size)
{
    Packet packet;
    packet.bytes = m_buffer.left(size);
    packet.startMs = m_arrival.at(0);
    packet.endMs = m_arrival.at(size - 1);
    // Measured before m_lastUnitEndMs moves on. Malformed units count as predecessors too, and two
    // packets joined in one read share a stamp, so the second has gap 0.
    packet.gapMs = m_lastUnitEndMs < 0 ? -1 : packet.startMs - m_lastUnitEndMs;
    m_lastUnitEndMs = packet.endMs;
    m_buffer.remove(0, size);
    m_arrival.remove(0, size);

    packet.faults = faultsOf(packet.bytes);
    if (!packet.faults.isEmpty()) {
        packet.kind = Packet::Kind::Malformed;
        return packet;
    }
    // An empty fault list means a complete unit with a known header, so the offsets read here
    // exist.
    const bool preamble = packet.bytes.at(1) == PreambleMark;
    packet.kind = preamble ? Packet::Kind::Preamble : Packet::Kind::Command;
    if (!preamble)
        packet.text = packet.bytes.mid(4, FrameShape(byteAt(packet.bytes, 2)).length);
    // A new send keeps the same pause after the last one as a frame after the packet before it,
    // also when the program closed the port and opened it again in between.
    if (packet.gapMs >= 0 && packet.gapMs < MinGapBeforeFrameMs - ReadingJitterMs)
        packet.faults << QStringLiteral("gap: the %1 came %2 ms after the packet before it; "
                                        "at least %3 ms are required")
                             .arg(preamble ? QStringLiteral("preamble") : QStringLiteral("frame"),
                                  msText(packet.gapMs))
                             .arg(MinGapBeforeFrameMs);
    else if (packet.gapMs >= 0 && packet.gapMs < MinGapBeforeFrameMs)
        packet.gapNote = QStringLiteral("gap %1 ms, within reading jitter").arg(msText(packet.gapMs));
    // So 149 ms is a fault, 150 up to just under 200 a note, and 200 neither. A gap fault leaves
    // the kind and text as they are.
    return packet;
}

// The unit must not be empty. It may be cut short anywhere, so each check first makes sure that
// its offset was received.
QStringList WireDecoder::faultsOf(const QByteArray &unit) const
{
    const int size = int(unit.size());
    if (unit.at(0) != Stx)
        return {QStringLiteral("stray bytes: %1 byte(s) outside any packet").arg(size)};
    if (size < 2)
        return {QStringLiteral("incomplete: a lone 02 and nothing after it")};

    QStringList faults;
    const char mark = unit.at(1);
    if (mark == PreambleMark) {
        const QByteArray expected = preamble();
        for (int i = 2; i < std::min(size, PreambleSize); ++i) {
            if (unit.at(i) != expected.at(i))
                faults << QStringLiteral("preamble byte %1 is %2, expected %3")
                              .arg(i)
                              .arg(hex2(byteAt(unit, i)), hex2(byteAt(expected, i)));
        }
        if (size < PreambleSize)
            faults << QStringLiteral("preamble incomplete: %1 of %2 bytes").arg(size).arg(PreambleSize);
        return faults;
    }
    if (mark != FrameMark)
        return {QStringLiteral("header is 02 %1, expected 02 01 (preamble) or 02 02 (command frame)")
                    .arg(hex2(byteAt(unit, 1)))};
    if (size < 3)
        return {QStringLiteral("frame incomplete: it ends after its header 02 02")};

    const quint8 lengthByte = byteAt(unit, 2);
    const FrameShape shape(lengthByte);
    if (lengthByte == 0)
        faults << QStringLiteral("length byte is 00, expected the text length plus one (at least 01)");
    if (size > 3 && unit.at(3) != CommandCode)
        faults << QStringLiteral("command code (byte 3) is %1, expected 82").arg(hex2(byteAt(unit, 3)));
    for (int i = 4 + shape.length; i < std::min(size, 4 + shape.length + shape.padding); ++i) {
        if (unit.at(i) != 0) {
            faults << QStringLiteral("padding byte %1 is %2, expected 00 (the length byte %3 may be "
                                     "too small)")
                          .arg(i)
                          .arg(hex2(byteAt(unit, i)), hex2(lengthByte));
            // One wrong padding byte is enough; a length byte that is too small would make a
            // message for each byte of spilled text.
            break;
        }
    }
    // With L 0 the offset would be that of the command code, hence the test for more than 1. Six
    // characters sent with length byte 08 give L 7, whose last byte, at offset 10, is padding.
    if (lengthByte > 1 && size >= 4 + shape.length && unit.at(4 + shape.length - 1) == 0)
        faults << QStringLiteral("the text ends in a 00 byte (the length byte %1 may be too large)")
                      .arg(hex2(lengthByte));
    if (size > shape.endOffset() && unit.at(shape.endOffset()) != EndByte)
        faults << QStringLiteral("end byte (byte %1) is %2, expected 03")
                      .arg(shape.endOffset())
                      .arg(hex2(byteAt(unit, shape.endOffset())));
    // The check byte is judged only in a full frame; in a 16-byte one it is at offset 15 and
    // covers offsets 0 to 14.
    if (size == shape.total) {
        const quint8 expected = checkByte(unit.left(shape.checkOffset()));
        if (byteAt(unit, shape.checkOffset()) != expected)
            faults << QStringLiteral("check byte is %1, expected %2")
                          .arg(hex2(byteAt(unit, shape.checkOffset())), hex2(expected));
    } else {
        faults << QStringLiteral("frame incomplete: %1 of the %2 bytes its length byte %3 gives")
                      .arg(size)
                      .arg(shape.total)
                      .arg(hex2(lengthByte));
    }
    return faults;
}

} // namespace vscan
