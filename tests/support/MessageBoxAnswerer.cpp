/*
 * Each message box the watcher hands over is recorded, then closed with the oldest queued answer
 * or, without one, a fallback button.
 */
#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QPushButton>

MessageBoxAnswerer::MessageBoxAnswerer(QObject *parent) : QObject(parent)
{
    m_watcher.onEach<QMessageBox>([this](QMessageBox &box) { answerBox(box); });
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

void MessageBoxAnswerer::answerBox(QMessageBox &box)
{
    const bool expected = !m_answers.isEmpty();
    // Recorded before the click, because code run by the click may already read the list.
    m_seen.append({box.windowTitle(), box.text(), box.standardButtons(), box.icon(), expected,
                   box.informativeText(),
                   box.defaultButton() ? box.standardButton(box.defaultButton())
                                       : QMessageBox::NoButton});
    QAbstractButton *button = nullptr;
    if (expected)
        button = box.button(m_answers.takeFirst());
    // Also reached when the box lacks the queued button; that answer is used up all the same.
    if (!button)
        button = box.escapeButton() ? box.escapeButton() : box.buttons().value(0);
    if (button)
        button->click();
    else
        box.reject();
}
