#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What "Set selected to Decoder" does with the command text of the selected catalogue row: which
// commands change the scanner's interface (a warning first, the link handed over after), which one
// makes the scanner drop the line for a moment (the port is reopened later), and how the texts
// written with a notation for control characters go out on the line.

// The text without the blanks around it (tabs and other bytes stay: they may be part of the
// command).
QByteArray TrimBlanks(const QByteArray &command);

// The warning shown before a command that resets the scanner's interface, or nothing for any
// other text. Both tests compare exactly, so they are given the trimmed text, the one that is sent.
std::optional<QString> InterfaceResetWarning(const QByteArray &trimmedCommand);

// The command after which the scanner restarts its line; the port is closed and opened again.
bool IsReopenCommand(const QByteArray &trimmedCommand);

// The bytes to frame for a trimmed command text: one of the five whole-text notations
// ("0217@[STX]", "0212@\r", "0213@\r\n", "0212@<TAB>", "0211@[ETX]", the backslashes written out)
// becomes its control characters; every other text is returned unchanged.
QByteArray ExpandCommandNotation(const QByteArray &trimmedCommand);
