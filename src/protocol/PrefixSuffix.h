#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A prefix or a suffix is up to six characters, each typed as a hexadecimal code in a box of its
// own and sent as a code string in a frame of its own, after the frame that says which follows.

inline constexpr int PrefixSuffixRowCount = 6;
inline constexpr char PrefixPayload[] = "02240";
inline constexpr char SuffixPayload[] = "02241";

// The character of each row in row order; an empty row has none.
using PrefixSuffixRows = std::array<std::optional<quint8>, PrefixSuffixRowCount>;

// Whether a character typed into a code box is taken: Backspace and the hexadecimal digits.
bool acceptsHexKey(char16_t character);

// What a code box says about its row.
struct CodeBoxReading
{
    enum Kind {
        NoCharacter, // empty, 0 or 00, or not a hexadecimal number
        Character,   // 01 to 7F
        OutOfRange,  // 80 to FF: the box is to be emptied
    };
    Kind kind = NoCharacter;
    quint8 code = 0; // the character's code when kind is Character
};

CodeBoxReading readCodeBox(const QString &text);

// "1" followed by the code in exactly three decimal digits: 65 gives "1065", 9 gives "1009".
QByteArray characterCodeString(quint8 code);

// One place per pause: the payload, then each row's code string, an empty place for an empty row,
// so the character of row k always comes k + 1 pauses after the preamble.
QList<std::optional<QByteArray>> prefixSuffixCommands(const QByteArray &payload,
                                                      const PrefixSuffixRows &rows);
