// The program's start as main() does it, up to the main window shown with its port list filled
// (the window fills it as it is built); then it reports and ends. Keep in step with
// src/app/main.cpp.

#include "RIC.h"
#include "ShownReport.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VARNOX"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("varnox-manager"));

    RIC window(PortEnumerator::defaultDeviceDir(), PortEnumerator());
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    reportWhenShown(window);
    window.show();
    return app.exec();
}
