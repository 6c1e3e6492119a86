/*
 * Builds the main window, shows it, and ties its two ways of ending together. Quit reaches the
 * event loop through programEnded, while a termination signal goes to the window's own
 * quitOnSignal.
 */
#include "Startup.h"

#include "RIC.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

void prepareDisplayConnection()
{
    // Read by Qt's X11 platform plugin when it connects; other platforms ignore it.
    qputenv("QT_XCB_NO_MITSHM", "1");
}

std::unique_ptr<RIC> startProgram(const QString &deviceDir)
{
    QApplication::setApplicationName(QStringLiteral("VARNOX"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("varnox-manager"));

    auto window = std::make_unique<RIC>(PortEnumerator(deviceDir));
    // Placed before show, so the window first appears centred in the part of the screen that
    // panels leave free.
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            window->screen()->availableGeometry()));
    QObject::connect(window.get(), &RIC::programEnded, qApp, [] { QCoreApplication::exit(0); });
    window->show();
    return window;
}

void endOnTerminationSignals(RIC &window)
{
    // The window is the parent and deletes this object with itself.
    auto *terminations = new TerminationSignals(&window);
    QObject::connect(terminations, &TerminationSignals::received, &window, &RIC::quitOnSignal);
}
