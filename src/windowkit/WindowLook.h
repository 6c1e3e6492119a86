#pragma once

class QDialog;
class QWidget;

// The look every window shares: its form's size, fixed, on a light grey (224, 224, 224).
void applyWindowLook(QWidget &window);

// A secondary window: the shared look, and Escape closes it not. None offers a cancel button, and
// a stray key (a keyboard-mode scanner may send ESC) would throw away its work; the focused
// control still gets the key first.
void setUpSecondaryWindow(QDialog &dialog);
