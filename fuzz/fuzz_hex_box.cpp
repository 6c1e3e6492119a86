// The hexadecimal code box reader of the prefix and suffix window on any text a box could hold
// (typed keys are filtered, pasted or dropped text is not). The input's bytes are read as UTF-16.
#include "FuzzCheck.h"
#include "PrefixSuffix.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data),
                                            qsizetype(size / 2));
    const CodeBoxReading reading = readCodeBox(text);

    // The number the text stands for, worked out here digit by digit: -1 when it is not a
    // hexadecimal number, 256 for anything above a byte.
    int expected = text.isEmpty() ? -1 : 0;
    for (const QChar c : text) {
        const int digit = hexValue(c.unicode());
        if (digit < 0) {
            expected = -1;
            break;
        }
        FUZZ_CHECK(acceptsHexKey(c.unicode()));
        if (expected <= 255)
            expected = std::min(expected * 16 + digit, 256);
    }

    if (expected <= 0) {
        FUZZ_CHECK(reading.kind == CodeBoxReading::NoCharacter);
    } else if (expected > 0x7F) {
        FUZZ_CHECK(reading.kind == CodeBoxReading::OutOfRange);
    } else {
        FUZZ_CHECK(reading.kind == CodeBoxReading::Character);
        FUZZ_CHECK(reading.code == expected);
        // What the scanner is sent for the character: "1" and three decimal digits.
        const QByteArray codeString = characterCodeString(reading.code);
        FUZZ_CHECK(codeString.size() == 4 && codeString.at(0) == '1');
        FUZZ_CHECK(codeString.mid(1).toInt() == reading.code);
    }
    return 0;
}
