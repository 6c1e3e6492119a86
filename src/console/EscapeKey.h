#pragma once

class QDialog;

// Escape closes none of the program's windows: no window offers a cancel button, and a window
// thrown away by a stray key loses its work (the scan data window its unsaved list, the more so as
// a scanner in keyboard mode may send ESC as a prefix or suffix). The key still reaches the
// focused control first; only the window's own closing on it is stopped.
void KeepOpenOnEscape(QDialog &dialog);
