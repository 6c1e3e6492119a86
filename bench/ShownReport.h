#pragma once

class QWidget;

// For the start-up benchmark: once the window has painted for the first time, prints the
// monotonic clock in nanoseconds on a line of its own and ends the program.
void reportWhenShown(QWidget &window);
