/*
 * Turns raw bytes into text for display, either with control characters named or as hex pairs.
 * Both functions work on the bytes alone and keep no state, and empty input gives empty text.
 */
#include "ByteText.h"

namespace vscan {

QString readableBytes(const QByteArray &bytes)
{
    static const char *const controlNames[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
    };
    QString text;
    for (const char c : bytes) {
        // Plain char may be signed, so without the cast 0x80 could become -128, pass the test
        // below 32 and index before the table.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32)
            text += QLatin1Char('<') + QLatin1String(controlNames[code]) + QLatin1Char('>');
        else if (code == 0x7F)
            text += QLatin1String("<DEL>");
        else if (code > 0x7F)
            text += QLatin1String("<x") + QString::number(code, 16).toUpper() + QLatin1Char('>');
        else
            text += QLatin1Char(c);
    }
    return text;
}

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace vscan
