#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

MessageBoxAnswerer::MessageBoxAnswerer(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::check);
    m_timer.start();
}

void MessageBoxAnswerer::answer(QMessageBox::StandardButton button)
{
    m_answers.append(button);
}

QStringList MessageBoxAnswerer::texts() const
{
    QStringList all;
    for (const Seen &s : m_seen)
        all << s.text;
    return all;
}

void MessageBoxAnswerer::reset()
{
    m_answers.clear();
    m_seen.clear();
}

void MessageBoxAnswerer::check()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // One answer per box: a box that is still closing must not take the next answer.
    if (box->property("answered").toBool())
        return;
    box->setProperty("answered", true);

    const bool expected = !m_answers.isEmpty();
    m_seen.append({box->windowTitle(), box->text(), box->standardButtons(), box->icon(), expected,
                   box->informativeText()});
    QAbstractButton *button = nullptr;
    if (expected)
        button = box->button(m_answers.takeFirst());
    if (!button)
        button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
    if (button)
        button->click();
    else
        box->reject();
}
