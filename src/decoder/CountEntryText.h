#pragma once

#include <QString>
#include <QStringView>

// The text of a count entry field: a count of one or two digits (a minimum code length, a number
// of digits to cut). Its send button completes the text to two digits and builds its commands
// from those two characters.

// Whether a character may enter a count entry field: the digits 0 to 9 only. Enter never enters
// a line edit's text and Backspace edits rather than inserts, so neither needs a decision here.
bool DigitKeyFilter(QChar character);

// Whether a text may stand in a count entry field: at most two characters, all passing
// DigitKeyFilter (the empty text too).
bool IsCountEntryText(QStringView text);

// The count a field's text stands for: its leading digits as a number, 0 for an empty text,
// the largest int for digits beyond it.
int CountEntryValue(QStringView text);

// "0" in front of a single character; longer texts are returned unchanged.
QString TwoDigitText(const QString &text);

// The most characters a count entry field holds.
inline constexpr int CountEntryMaxLength = 2;
