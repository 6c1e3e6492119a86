/*
 * Runs each box through one private helper, which shows it modally and hands back the button that
 * ended it. The public functions choose title, buttons and default, then reduce that button to a
 * bool or a small number. The two plain confirmations take anything but No as consent, while the
 * one guarding against loss takes only Yes.
 */
#include "MessageBoxes.h"

#include <QList>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace MessageBoxes {

namespace {

// A button named in buttonTexts must also be in buttons: QMessageBox::button() gives a null
// pointer for one the box lacks, and the text is set through that pointer.
QMessageBox::StandardButton ask(QWidget *parent, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                const QString &informativeText = QString(),
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                const QList<std::pair<QMessageBox::StandardButton, QString>> &buttonTexts = {})
{
    QMessageBox box(QMessageBox::NoIcon, title, text, buttons, parent);
    box.setInformativeText(informativeText);
    for (const auto &[button, buttonText] : buttonTexts)
        box.button(button)->setText(buttonText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // A title of its own even when empty, so the platform does not substitute the program name.
    box.setWindowTitle(title);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void showNotice(QWidget *parent, const QString &text, const QString &informativeText)
{
    ask(parent, QStringLiteral("VARNOX"), text, QMessageBox::Ok, informativeText);
}

bool confirmWarning(QWidget *parent, const QString &text)
{
    // Escape and the close box end this box as No, because Qt uses a sole button with the No role
    // as its escape button.
    return ask(parent, QStringLiteral("WARNING !"), text, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::No;
}

bool confirmFile(QWidget *parent, const QString &text)
{
    return ask(parent, QString(), text, QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}

bool confirmLoss(QWidget *parent, const QString &text)
{
    return ask(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QString(),
               QMessageBox::No)
        == QMessageBox::Yes;
}

int chooseBetween(QWidget *parent, const QString &text, const QString &first, const QString &second)
{
    // Only the labels change: a click on the button that reads as first still comes back as Yes,
    // and so as 1.
    switch (ask(parent, QStringLiteral("VARNOX"), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QString(), QMessageBox::Yes, {{QMessageBox::Yes, first}, {QMessageBox::No, second}})) {
    case QMessageBox::Yes:
        return 1;
    case QMessageBox::No:
        return 2;
    default:
        return 0;
    }
}

} // namespace MessageBoxes
