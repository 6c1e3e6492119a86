/*
 * Reads the hexadecimal code boxes and turns their rows into the timed command list of a prefix or
 * suffix.
 */
#include "PrefixSuffix.h"

#include <algorithm>

namespace {

constexpr char16_t Backspace = 8;
constexpr int HighestCharacter = 0x7F;

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

bool acceptsHexKey(char16_t character)
{
    return character == Backspace || isHexDigit(character);
}

CodeBoxReading readCodeBox(const QString &text)
{
    // Pasted text can hold anything; only a whole hexadecimal number names a character.
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(),
                                       [](QChar c) { return isHexDigit(c.unicode()); }))
        return {};
    bool fits = false;
    // With only digits left, the conversion can fail only by overflow, so "100000000" counts as
    // out of range rather than as no character.
    const uint value = text.toUInt(&fits, 16);
    if (fits && value == 0)
        return {};
    if (!fits || value > HighestCharacter)
        return {CodeBoxReading::OutOfRange, 0};
    return {CodeBoxReading::Character, quint8(value)};
}

// The padding keeps each string at four characters, whatever the code.
QByteArray characterCodeString(quint8 code)
{
    return "1" + QByteArray::number(code).rightJustified(3, '0');
}

QList<std::optional<QByteArray>> prefixSuffixCommands(const QByteArray &payload,
                                                      const PrefixSuffixRows &rows)
{
    // The list has seven places even when all rows are empty, which keeps each character's timing
    // independent of the other rows.
    QList<std::optional<QByteArray>> commands{payload};
    for (const std::optional<quint8> &row : rows)
        commands.append(row ? std::optional(characterCodeString(*row)) : std::nullopt);
    return commands;
}
