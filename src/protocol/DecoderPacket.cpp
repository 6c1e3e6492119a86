/*
 * Wraps command texts in checksummed binary frames and builds the preamble that precedes them.
 */
#include "DecoderPacket.h"

namespace {

constexpr char FrameStart = 0x02;
constexpr char CommandCode = char(0x82);
constexpr char FrameEnd = 0x03;
constexpr int PaddedTextLength = 10;

} // namespace

QByteArray decoderPreamble()
{
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    QByteArray preamble("\x02\x01\x02\xD0\x07\x08\xAA\x0A\x0A\x00\x00\x00\x00\x00\x03", 15);
    preamble.append(char(DecoderChecksum(preamble)));
    return preamble;
}

quint8 DecoderChecksum(const QByteArray &bytes)
{
    unsigned sum = 0;
    for (const char byte : bytes)
        sum += quint8(byte);
    // 256 - 0 would not fit in a byte; 0 keeps the sum of the whole packet a multiple of 256.
    return quint8((256 - sum % 256) % 256);
}

std::optional<QByteArray> BuildDecoderFrame(const QByteArray &command)
{
    if (command.size() > MaxDecoderCommandLength)
        return std::nullopt;
    QByteArray frame(2, FrameStart);
    frame.append(char(command.size() + 1));
    frame.append(CommandCode);
    frame.append(command);
    // The length byte leaves the padding out: "02240" gets length byte 6 and five zeros, 16 bytes
    // in all.
    if (command.size() < PaddedTextLength)
        frame.append(PaddedTextLength - command.size(), '\0');
    frame.append(FrameEnd);
    // Comes last, as it must cover all the bytes before it.
    frame.append(char(DecoderChecksum(frame)));
    return frame;
}
