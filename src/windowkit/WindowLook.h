#pragma once

class QWidget;

// The look every window shares: the size of its form, fixed, on the light grey background (red,
// green and blue 224).
void applyWindowLook(QWidget &window);
