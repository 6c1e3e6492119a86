/*
 * Limits a field to count text while it is edited, then checks, confirms and pads the count when
 * it is to be sent.
 */
#include "CountEntry.h"

#include "MessageBoxes.h"
#include "Waits.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class CountEntryValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Empty text has to be Acceptable, or the user could not clear the field.
        return isCountEntryText(input) ? Acceptable : Invalid;
    }
};

} // namespace

void makeCountEntryField(QLineEdit &field)
{
    field.setMaxLength(CountEntryMaxLength);
    field.setValidator(new CountEntryValidator(&field));
}

std::optional<QByteArray> takeCountEntry(QLineEdit &field, const QString &zeroMessage,
                                         const QString &question)
{
    const QString text = field.text();
    // Checked again because setText from code bypasses the validator; the text test comes first,
    // so only count text reaches countEntryValue.
    if (!isCountEntryText(text) || countEntryValue(text) == 0) {
        MessageBoxes::showNotice(field.window(), zeroMessage);
        field.setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    if (!MessageBoxes::confirmWarning(field.window(), question))
        return std::nullopt;
    // A single digit gains a leading zero: "7" becomes "07", while "12" stays.
    const QString completed = twoDigitText(field.text());
    field.setText(completed);
    // The user sees the completed count before the send starts.
    WaitMilliseconds(0);
    // The field holds digits only, so the text is plain ASCII.
    return completed.toLatin1();
}
