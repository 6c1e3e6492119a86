#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace vscan {

// One unit the decoder took out of the byte stream: the preamble, a command frame, or bytes that
// failed a check.
struct Packet
{
    enum class Kind { Preamble, Command, Malformed };

    Kind kind = Kind::Malformed;
    double startMs = 0;  // arrival of its first byte
    double endMs = 0;    // arrival of its last byte
    double gapMs = -1;   // from the previous unit's last byte to this one's first; -1 for the first
    QByteArray bytes;    // as received
    QByteArray text;     // Command: the command text
    QStringList faults;  // Malformed: every check that failed; otherwise: a gap too short
    QString gapNote;     // a gap short of the minimum by no more than the reading jitter
};

// Milliseconds as vscan shows them, to a tenth.
QString msText(double ms);

// Reads the packets the program sends to the scanner out of a byte stream that arrives in chunks
// of any size: a packet may be split over several reads or several packets joined in one.
//
// Wire format: every send starts with a fixed 16-byte preamble; each command follows as
// 02 02 <L+1> 82 <text of L bytes> <00 up to a 16-byte frame when L <= 10> 03 <check byte>,
// where the check byte makes all bytes of the frame sum to a multiple of 256. A frame, and the
// preamble of the next send, must come at least 200 ms after the packet before it, whether or not
// the port was closed in between; a gap that looks shorter by no more than the reading jitter is
// noted, not faulted.
//
// This is deliberately a parser of its own and shares no code with the program's frame builder, so
// a fault in one cannot hide in the other.
class WireDecoder
{
public:
    // The program writes each packet in one piece, so a pause this long inside a packet means the
    // rest of it never came.
    static constexpr qint64 MaxPauseInsidePacketMs = 100;
    static constexpr qint64 MinGapBeforeFrameMs = 200;
    // How late vscan may stamp a packet: the kernel hands pseudo-terminal bytes on through a work
    // queue, and vscan stamps them when it gets round to reading them. A packet stamped late makes
    // the gap after it look that much shorter, though the program kept its pause. On a busy
    // two-core machine (load 7 to 13) gaps the writer held to 200 ms were seen as short as 175 ms;
    // the program's own faults (frames joined, a second click's frame) come far sooner.
    static constexpr double ReadingJitterMs = 50;
    static constexpr int PreambleSize = 16;
    static constexpr int ShortFrameSize = 16;

    static QByteArray preamble();
    // 256 - (sum mod 256), and 0 when the sum is a multiple of 256.
    static quint8 checkByte(const QByteArray &bytes);

    // Takes the bytes of one read, all stamped with the same monotonic time in milliseconds
    // (fractions included), and returns the units completed by them.
    QList<Packet> feed(const QByteArray &bytes, double msecs);
    // Gives up on a partial packet whose last byte came more than MaxPauseInsidePacketMs before
    // nowMs and reports it; nothing otherwise.
    QList<Packet> expire(double nowMs);
    // Reports a partial packet at once, as when the program closed the port.
    QList<Packet> flush();
    bool hasPartialPacket() const { return !m_buffer.isEmpty(); }
    // Forgets everything, as for a new port.
    void reset();

private:
    // Where the unit at the front of the buffer ends: its size, or 0 when more bytes must come first.
    int unitEnd() const;
    Packet takeUnit(int size);
    QStringList faultsOf(const QByteArray &unit) const;
    QList<Packet> parse();

    QByteArray m_buffer;
    QList<double> m_arrival; // one stamp per byte of m_buffer
    double m_lastUnitEndMs = -1;
};

} // namespace vscan
