// The count entry reader on any text: the input's bytes are read as UTF-16, so every character a
// field could be handed (typed, pasted, dropped, or set by the program) comes up.
#include "CountEntryText.h"
#include "FuzzCheck.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data),
                                            qsizetype(size / 2));

    const bool isCount = IsCountEntryText(text);
    const int value = CountEntryValue(text);
    FUZZ_CHECK(value >= 0);
    if (text.isEmpty())
        FUZZ_CHECK(value == 0);

    if (isCount) {
        FUZZ_CHECK(value <= 99);
        if (value != 0) {
            // What a send button makes of a count it accepted.
            const QString completed = TwoDigitText(text);
            FUZZ_CHECK(completed.size() == 2);
            FUZZ_CHECK(IsCountEntryText(completed));
            FUZZ_CHECK(CountEntryValue(completed) == value);
            FUZZ_CHECK(completed.toLatin1().size() == 2);
        }
    }
    for (const QChar c : text) {
        if (!DigitKeyFilter(c))
            FUZZ_CHECK(!isCount);
    }
    return 0;
}
