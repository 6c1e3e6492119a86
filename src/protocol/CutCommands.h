#pragma once

#include <QByteArray>
#include <QList>

// The decoder commands that cut digits from every code read, and that restore whole codes.
enum class CutEnd { Front, Back };

// The command that selects the end, then one command per character of the two-digit count, tens
// first: "10" followed by the character's code in decimal (1048 for '0' ... 1057 for '9').
QList<QByteArray> cutCommands(CutEnd end, const QByteArray &twoDigits);

// The two commands that give back the complete code.
QList<QByteArray> restoreCommands();
