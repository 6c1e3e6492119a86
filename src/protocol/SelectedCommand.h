#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What "Set selected to Decoder" does with the command text of the selected catalogue row.

// The text without the blanks around it; tabs and other bytes stay, a command may end in one.
QByteArray trimBlanks(const QByteArray &command);

// The windows' warning before a command that resets the scanner's interface (the link is handed
// over after it: CommandEffect::HandsOver), or nothing for any other text.
std::optional<QString> interfaceResetWarning(const QByteArray &command);

// The five whole-text notations ("0217@[STX]", "0212@\r", "0213@\r\n", "0212@<TAB>", "0211@[ETX]",
// the backslashes written out) become their control characters; other texts stay as they are.
QByteArray expandCommandNotation(const QByteArray &trimmedCommand);

// Why the command cannot be sent, or nothing. A frame cannot carry a NUL byte: its text is padded
// with NULs, so the scanner would take the text as ending before it.
std::optional<QString> unsendableCommandNotice(const QByteArray &command);
