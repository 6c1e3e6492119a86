#pragma once

#include "CountEntryText.h"

#include <QByteArray>

#include <optional>

class QLineEdit;

// Makes a line edit a count entry field: whether typed, pasted or dropped, an edit that would
// leave anything but a count text (CountEntryText.h) is refused as a whole.
void makeCountEntryField(QLineEdit &field);

// What every send button of a count entry field does first: a count of 0 (an empty field too) shows
// zeroMessage and puts the focus into the field; otherwise the question (title "WARNING !") is
// asked, and on Yes the text is completed to two digits where the user sees it and returned.
std::optional<QByteArray> takeCountEntry(QLineEdit &field, const QString &zeroMessage,
                                         const QString &question);
