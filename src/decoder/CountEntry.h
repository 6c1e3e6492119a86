#pragma once

#include "CountEntryText.h"

#include <QByteArray>
#include <QString>
#include <QValidator>

#include <optional>

class QLineEdit;
class QWidget;

// A count entry field: a line edit that holds a count of one or two digits (CountEntryText.h).
// The send button of such a field checks the count, asks its question, completes the text to two
// digits and builds its commands from those two characters.

// The texts that differ between the fields.
struct CountEntryTexts
{
    QString zeroMessage; // shown when the count is 0 or the field is empty
    QString question;    // the confirmation before sending
};

// Keeps a field's text to at most two characters that all pass DigitKeyFilter, whether they are
// typed, pasted or dropped: an edit that would break this is refused as a whole.
class CountEntryValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Makes a line edit a count entry field: two characters at most, digits only.
void MakeCountEntryField(QLineEdit &field);

// Refuses a count of 0 (also an empty field), and a text that is not a count at all (it can only
// be put there by the program, never typed or pasted): shows the zero message, puts the focus into the
// field and returns false. The text is left as it is.
bool CheckCountEntry(QLineEdit &field, const QString &zeroMessage);

// Completes the field's text to two digits where the user sees it, shows it at once and returns
// it. Events are processed while it is shown, so the text is returned as written, not re-read.
QString CompleteToTwoDigits(QLineEdit &field);

// The calling order every send button of a count entry field follows: CheckCountEntry, the
// question (title "WARNING !"), CompleteToTwoDigits. Returns the two-digit text as command bytes,
// or nothing when the count was refused or the answer was No.
std::optional<QByteArray> TakeCountEntry(QLineEdit &field, const CountEntryTexts &texts);
