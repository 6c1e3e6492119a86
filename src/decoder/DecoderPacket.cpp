#include "DecoderPacket.h"

#include "SerialLink.h"
#include "Waits.h"

namespace {

constexpr char FrameStart = 0x02;
constexpr char CommandCode = char(0x82);
constexpr char FrameEnd = 0x03;
constexpr int PaddedTextLength = 10;

} // namespace

QByteArray DecoderPreamble()
{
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
    QByteArray frame;
    frame.reserve(std::max<qsizetype>(command.size(), PaddedTextLength) + 6);
    frame.append(FrameStart);
    frame.append(FrameStart);
    frame.append(char(command.size() + 1));
    frame.append(CommandCode);
    frame.append(command);
    if (command.size() < PaddedTextLength)
        frame.append(PaddedTextLength - command.size(), '\0');
    frame.append(FrameEnd);
    frame.append(char(DecoderChecksum(frame)));
    return frame;
}

bool SendDecoderSequence(SerialLink &link, const QList<QByteArray> &commands)
{
    QList<QByteArray> frames;
    frames.reserve(commands.size());
    for (const QByteArray &command : commands) {
        std::optional<QByteArray> frame = BuildDecoderFrame(command);
        if (!frame)
            return false;
        frames.append(std::move(*frame));
    }

    // From here on a failed write (port closed or gone) changes nothing: the scanner gives no
    // answer either way, and the pauses keep their rhythm.
    link.write(DecoderPreamble());
    for (const QByteArray &frame : std::as_const(frames)) {
        WaitMilliseconds(DecoderFramePauseMs);
        link.write(frame);
    }
    return true;
}

bool SendDecoderCommand(SerialLink &link, const QByteArray &command)
{
    return SendDecoderSequence(link, {command});
}
