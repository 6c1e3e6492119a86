#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Decoder commands never go out as bare text: every send starts with a fixed preamble packet, and
// each command text (one byte per character) travels in a frame with its length, the command
// code 0x82, zero padding up to 16 bytes, the end byte 0x03 and a check byte that makes the bytes
// of the frame sum to a multiple of 256. Nothing is ever read back.

// The length byte holds the text length plus one, so longer texts cannot be framed.
inline constexpr int MaxDecoderCommandLength = 254;
// Pause before each frame, measured from the previous write.
inline constexpr int DecoderFramePauseMs = 200;

// The 16 constant bytes written at the start of every send.
QByteArray decoderPreamble();

// The check byte: 256 - (sum mod 256), or 0 when the sum already is a multiple of 256.
quint8 DecoderChecksum(const QByteArray &bytes);

// A command text's whole frame; nothing for a text longer than MaxDecoderCommandLength.
std::optional<QByteArray> BuildDecoderFrame(const QByteArray &command);
