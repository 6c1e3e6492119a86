#pragma once

#include <QString>
#include <QStringView>

// The text of a count entry field: a count of one or two digits (a minimum code length, a number
// of digits to cut), completed to two digits before its commands are built from it.

inline constexpr int CountEntryMaxLength = 2;

// The digits 0 to 9 only: Enter never enters a line edit and Backspace edits rather than inserts.
bool DigitKeyFilter(QChar character);

// At most CountEntryMaxLength characters, all passing DigitKeyFilter (the empty text too).
bool isCountEntryText(QStringView text);

// The text's leading digits as a number: 0 for an empty text, the largest int beyond it.
int countEntryValue(QStringView text);

// "0" in front of a single character; longer texts are returned unchanged.
QString twoDigitText(const QString &text);
