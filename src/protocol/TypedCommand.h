#pragma once

#include <QByteArray>
#include <QString>

// A decoder command typed by hand becomes bytes here, once: the blanks around it are removed and
// every character becomes its Latin-1 byte (tabs are kept: a command can end in one).
struct TypedCommand
{
    QByteArray bytes;
    QString refusal; // what to tell the user when the text cannot be sent; empty when it can

    bool isRefused() const { return !refusal.isEmpty(); }
};

// Refuses an empty field and a character outside Latin-1, naming it; blanks alone give no bytes.
TypedCommand commandFromTypedText(const QString &typed);

// The notice for a command too long to frame.
QString tooLongCommandMessage(qsizetype length);
