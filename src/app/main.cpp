#include "RIC.h"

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
    QObject::connect(&window, &RIC::programEnded, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
