#include "CountEntry.h"

#include "MessageBoxes.h"
#include "Waits.h"

#include <QLineEdit>

QValidator::State CountEntryValidator::validate(QString &input, int &) const
{
    return IsCountEntryText(input) ? Acceptable : Invalid;
}

void MakeCountEntryField(QLineEdit &field)
{
    field.setMaxLength(CountEntryMaxLength);
    field.setValidator(new CountEntryValidator(&field));
}

bool CheckCountEntry(QLineEdit &field, const QString &zeroMessage)
{
    const QString text = field.text();
    if (IsCountEntryText(text) && CountEntryValue(text) != 0)
        return true;
    MessageBoxes::showNotice(field.window(), zeroMessage);
    field.setFocus(Qt::OtherFocusReason);
    return false;
}

QString CompleteToTwoDigits(QLineEdit &field)
{
    const QString completed = TwoDigitText(field.text());
    field.setText(completed);
    // The user sees the completed count before the send starts.
    WaitMilliseconds(0);
    return completed;
}

std::optional<QByteArray> TakeCountEntry(QLineEdit &field, const CountEntryTexts &texts)
{
    if (!CheckCountEntry(field, texts.zeroMessage))
        return std::nullopt;
    if (!MessageBoxes::confirmWarning(field.window(), texts.question))
        return std::nullopt;
    // CheckCountEntry let only digits through, so the text is plain ASCII.
    return CompleteToTwoDigits(field).toLatin1();
}
