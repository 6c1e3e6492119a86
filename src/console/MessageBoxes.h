#pragma once

#include <QString>

class QWidget;

// The program's message boxes, so titles, buttons and icons are the same in every window. All are
// real modal QMessageBoxes without an icon.
namespace MessageBoxes {

inline constexpr char ApplicationTitle[] = "VARNOX";
inline constexpr char WarningTitle[] = "WARNING !";

// A notice: OK only, the application's title. The informative text, when given, explains the
// text below it.
void showNotice(QWidget *parent, const QString &text, const QString &informativeText = QString());

// A confirmation before a step that changes the scanner: Yes and No, title "WARNING !".
// True unless the answer is No.
bool confirmWarning(QWidget *parent, const QString &text);

// A confirmation before a step on the scan data file: Yes and No, an empty title.
// True unless the answer is No.
bool confirmFile(QWidget *parent, const QString &text);

} // namespace MessageBoxes
