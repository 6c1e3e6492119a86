#pragma once

#include <QString>

class QWidget;
class ScannerSession;

// While a lost scanner is back but another program holds it, who holds it: "ttyACM0 is back,
// held by cat"; empty otherwise.
QString returnedScannerHolderText(const ScannerSession &session);

// Keeps the window's caption telling, where the user is looking, that the scanner is away: while
// a lost scanner is waited for (and who holds it, once it is back but held), and while the
// reopening after the reopen command waits for it.
// The window's own caption comes back when the scanner does, or the wait ends. Called once the
// window has its own caption.
void showScannerAbsenceInCaption(QWidget &window, ScannerSession &session);
