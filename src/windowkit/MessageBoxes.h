#pragma once

#include <QString>

class QWidget;

// The program's message boxes, so titles and buttons are the same in every window: real modal
// QMessageBoxes without an icon.
namespace MessageBoxes {

// OK only, the application's title; the informative text, when given, explains the text.
void showNotice(QWidget *parent, const QString &text, const QString &informativeText = QString());

// Before a step that changes the scanner: Yes and No, title "WARNING !". True unless No.
bool confirmWarning(QWidget *parent, const QString &text);

// Before a step on the scan data file: Yes and No, an empty title. True unless No.
bool confirmFile(QWidget *parent, const QString &text);

// Before a step that throws data away: as confirmFile, but No is the default button, so an Enter
// typed by a keyboard-mode scanner keeps the data. True only for Yes.
bool confirmLoss(QWidget *parent, const QString &text);

// Before a step that can start from one of two things: the two named on Yes and No, and Cancel
// (Escape too). 1 or 2 for the choice, 0 for Cancel.
int chooseBetween(QWidget *parent, const QString &text, const QString &first, const QString &second);

} // namespace MessageBoxes
