/*
 * Checks, reads and pads the short digit texts from which counts are built.
 */
#include "CountEntryText.h"

#include <algorithm>
#include <limits>

bool DigitKeyFilter(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

bool isCountEntryText(QStringView text)
{
    return text.size() <= CountEntryMaxLength
        && std::all_of(text.begin(), text.end(), DigitKeyFilter);
}

int countEntryValue(QStringView text)
{
    int value = 0;
    for (const QChar c : text) {
        if (!DigitKeyFilter(c))
            break;
        // Digits far beyond any count must not overflow.
        if (value > (std::numeric_limits<int>::max() - 9) / 10)
            return std::numeric_limits<int>::max();
        // For "47" the value goes from 4 to 4 * 10 + 7 = 47.
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// An empty text becomes "0", a single digit, so callers must rule it out first.
QString twoDigitText(const QString &text)
{
    return text.size() < CountEntryMaxLength ? QLatin1Char('0') + text : text;
}
