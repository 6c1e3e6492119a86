#pragma once

#include <QList>
#include <QString>

// The 128 character codes the prefix and suffix window accepts, as the ASCII table page lists
// them: hexadecimal in two lower-case digits, decimal, and the character itself, or for a control
// character its standard abbreviation and name.

inline constexpr int AsciiCodeCount = 128;

QString asciiHexText(int code);
QString asciiDecimalText(int code);
QString asciiCharacterText(int code);

// The codes one column group of the table shows, from first to last.
struct AsciiColumnGroup
{
    int first;
    int last;
};

// Side by side from left to right; together they hold every code once, in order.
QList<AsciiColumnGroup> asciiColumnGroups();
