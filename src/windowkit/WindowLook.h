#pragma once

class QWidget;

// The look every window shares: its form's size, fixed, on a light grey (224, 224, 224).
void applyWindowLook(QWidget &window);
