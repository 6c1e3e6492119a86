#pragma once

#include "ModalWatcher.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

// Answers the real message boxes a test provokes. Expected answers are queued; each time a
// QMessageBox becomes the active modal widget the next answer is pressed, and what the box showed
// is recorded so the test can compare titles, texts, buttons and icons. A box nobody expected is
// recorded too and closed with its escape button, so a test fails instead of hanging.
class MessageBoxAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        bool expected;
        QString informativeText;
        // The button Enter presses, where the box names one.
        QMessageBox::StandardButton defaultButton;
    };

    explicit MessageBoxAnswerer(QObject *parent = nullptr);

    // Queue the button to press on the next box.
    void answer(QMessageBox::StandardButton button);
    // What the boxes showed, in order.
    QList<Seen> seen() const { return m_seen; }
    QStringList texts() const;
    int pending() const { return int(m_answers.size()); }
    void reset();

private:
    void answerBox(QMessageBox &box);

    ModalWatcher m_watcher;
    QList<QMessageBox::StandardButton> m_answers;
    QList<Seen> m_seen;
};
