// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a window,
// an empty one; it reports when shown and ends, as the program's start-up harness does.

#include "ShownReport.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    reportWhenShown(window);
    window.show();
    return app.exec();
}
