#pragma once

class QWidget;

// The look every decoder window shares: the size of its form, fixed, on the light grey
// background (red, green and blue 224).
void ApplyDecoderWindowLook(QWidget &window);
