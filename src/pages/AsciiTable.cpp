/*
 * Supplies the cell texts and the column split for a table of the codes 0 to 127. A caller walks
 * the groups from asciiColumnGroups and asks for the three texts of each code.
 */
#include "AsciiTable.h"

#include <array>

namespace {

constexpr int Space = 0x20;
constexpr int Delete = 0x7F;

// Indexed by the code itself, so the order must stay: entry 13 is CR.
constexpr std::array<const char *, 32> ControlNames = {
    "NUL (null)",
    "SOH (start of heading)",
    "STX (start of text)",
    "ETX (end of text)",
    "EOT (end of transmission)",
    "ENQ (enquiry)",
    "ACK (acknowledge)",
    "BEL (bell)",
    "BS (backspace)",
    "HT (horizontal tab)",
    "LF (line feed)",
    "VT (vertical tab)",
    "FF (form feed)",
    "CR (carriage return)",
    "SO (shift out)",
    "SI (shift in)",
    "DLE (data link escape)",
    "DC1 (device control 1)",
    "DC2 (device control 2)",
    "DC3 (device control 3)",
    "DC4 (device control 4)",
    "NAK (negative acknowledge)",
    "SYN (synchronous idle)",
    "ETB (end of trans. block)",
    "CAN (cancel)",
    "EM (end of medium)",
    "SUB (substitute)",
    "ESC (escape)",
    "FS (file separator)",
    "GS (group separator)",
    "RS (record separator)",
    "US (unit separator)",
};

} // namespace

QString asciiHexText(int code)
{
    // Padded with zeros to two digits: 10 gives "0a".
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
}

QString asciiDecimalText(int code)
{
    return QString::number(code);
}

QString asciiCharacterText(int code)
{
    // The lower bound keeps a negative code from indexing the array.
    if (code >= 0 && code < Space)
        return QString::fromLatin1(ControlNames[code]);
    if (code == Space)
        return QStringLiteral("SP");
    if (code == Delete)
        return QStringLiteral("DEL (delete)");
    return QString(QChar(code));
}

QList<AsciiColumnGroup> asciiColumnGroups()
{
    // 32, 35, 35 and 26 codes, 128 together; a changed bound must move its neighbour too.
    return {{0x00, 0x1F}, {0x20, 0x42}, {0x43, 0x65}, {0x66, 0x7F}};
}
