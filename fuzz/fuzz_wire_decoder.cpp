// The virtual scanner's wire decoder on any byte stream, arriving in chunks of any size at any
// pace. Input: records of one control byte and up to 32 stream bytes. The control byte's low five
// bits give the chunk length less one, its top three bits the pause before the chunk; the longest
// pause instead asks the decoder to give up on a partial packet first, as vscan's timer does.
#include "ByteText.h"
#include "FuzzCheck.h"
#include "WireDecoder.h"

#include <cstddef>
#include <cstdint>

using vscan::Packet;
using vscan::WireDecoder;

namespace {

// Around the decoder's own limits: inside a packet, just past the pause that ends one, and the
// gap a frame needs after the packet before it.
constexpr qint64 PausesMs[8] = {0, 1, 20, WireDecoder::MaxPauseInsidePacketMs,
                                WireDecoder::MaxPauseInsidePacketMs + 1, 199, 250, 1000};

void checkUnits(const QList<Packet> &units, QByteArray &taken, double &lastEndMs)
{
    for (const Packet &unit : units) {
        FUZZ_CHECK(!unit.bytes.isEmpty());
        FUZZ_CHECK(unit.startMs <= unit.endMs);
        FUZZ_CHECK((lastEndMs < 0) == (unit.gapMs < 0));
        if (lastEndMs >= 0)
            FUZZ_CHECK(unit.gapMs == unit.startMs - lastEndMs);
        lastEndMs = unit.endMs;
        switch (unit.kind) {
        case Packet::Kind::Preamble:
            FUZZ_CHECK(unit.bytes == WireDecoder::preamble());
            // A preamble is the start of a send, which keeps the same pause after the last one.
            FUZZ_CHECK(unit.faults.size() <= 1);
            FUZZ_CHECK(unit.faults.isEmpty()
                       || (unit.gapMs >= 0 && unit.gapMs < WireDecoder::MinGapBeforeFrameMs));
            break;
        case Packet::Kind::Command: {
            const int length = quint8(unit.bytes.at(2)) - 1;
            FUZZ_CHECK(unit.text.size() == length);
            FUZZ_CHECK(unit.bytes.size() == std::max(WireDecoder::ShortFrameSize, length + 6));
            FUZZ_CHECK(WireDecoder::checkByte(unit.bytes) == 0);
            // A good frame is only ever faulted for coming too soon.
            FUZZ_CHECK(unit.faults.size() <= 1);
            FUZZ_CHECK(unit.faults.isEmpty()
                       || (unit.gapMs >= 0 && unit.gapMs < WireDecoder::MinGapBeforeFrameMs));
            break;
        }
        case Packet::Kind::Malformed:
            FUZZ_CHECK(!unit.faults.isEmpty());
            break;
        }
        // vscan prints every unit this way.
        FUZZ_CHECK(!vscan::readableBytes(unit.bytes).isEmpty());
        FUZZ_CHECK(!vscan::hexBytes(unit.bytes).isEmpty());
        taken += unit.bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WireDecoder decoder;
    QByteArray fed;
    QByteArray taken;
    double lastEndMs = -1;
    qint64 now = 0;
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const int pauseIndex = control >> 5;
        now += PausesMs[pauseIndex];
        if (pauseIndex == 7)
            checkUnits(decoder.expire(now), taken, lastEndMs);
        const size_t length = std::min<size_t>((control & 0x1F) + 1, size - at);
        const QByteArray chunk(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        fed += chunk;
        checkUnits(decoder.feed(chunk, now), taken, lastEndMs);
        // Whatever was fed is either taken out as units or still waiting as one partial packet.
        FUZZ_CHECK(fed.startsWith(taken));
        FUZZ_CHECK(decoder.hasPartialPacket() == (taken.size() < fed.size()));
    }
    checkUnits(decoder.flush(), taken, lastEndMs);
    // Nothing lost, nothing doubled, nothing out of order.
    FUZZ_CHECK(taken == fed);
    FUZZ_CHECK(!decoder.hasPartialPacket());
    return 0;
}
