#pragma once

class QDialog;

// Escape closes no window: none offers a cancel button, and a stray key (a keyboard-mode scanner
// may send ESC) would throw away its work. The focused control still gets the key first.
void keepOpenOnEscape(QDialog &dialog);
