#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QWidget;

// "Print setup sheet…": a profile printed as a setup sheet through the print dialog, on a printer
// or into a PDF file ("Print to File"). What goes wrong, a printer's refusal included, is told in a
// notice; nothing is printed then.

// The user picks a profile file.
void printProfileSetupSheet(QWidget *parent);

// A profile made here (the connected scanner's known settings), titled and dated by the caller.
void printSetupSheet(QWidget *parent, const QString &title, const QDateTime &madeAt, const QByteArray &profile);
