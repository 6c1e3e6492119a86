#pragma once

class QWidget;
class ScannerSession;

// Keeps the window's caption telling, where the user is looking, that the scanner is away: while
// a lost scanner is waited for, and while the reopening after the reopen command waits for it.
// The window's own caption comes back when the scanner does, or the wait ends. Called once the
// window has its own caption.
void showScannerAbsenceInCaption(QWidget &window, ScannerSession &session);
