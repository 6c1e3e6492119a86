#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a decoder command does to the connection besides setting the decoder, told from the text
// that is sent. Blanks around it count for nothing, as every sender trims them; the rest must
// match exactly, so "000b0", "000603" with a tab after it, or a notation, are ordinary commands.
// The engine, varnoxctl and the windows all ask here.
enum class CommandEffect {
    Ordinary,
    Reopens,   // the scanner restarts its line: the port is closed and opened again
    HandsOver, // the scanner leaves the serial line for another interface: the port is let go
};

CommandEffect commandEffect(const QByteArray &command);

// The interface a hand-over command switches the scanner to ("DEFAULT and KW", "KW", "RS232");
// nothing for any other command.
std::optional<QString> handedOverInterface(const QByteArray &command);
