#include "WindowLook.h"

#include <QPalette>
#include <QWidget>

void applyWindowLook(QWidget &window)
{
    window.setFixedSize(window.size());
    QPalette grey = window.palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    grey.setColor(QPalette::Button, QColor(224, 224, 224));
    window.setPalette(grey);
    window.setAutoFillBackground(true);
}
