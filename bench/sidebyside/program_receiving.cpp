// The program as a user leaves it to read a scanner, for the side-by-side benchmark: started as
// main() starts it, listing the ports of the device folder given, the port given connected with
// the main window's Connect, and "RX Data Com" opened with its notice answered. Prints "ready"
// once the scan data window shows. Then each line "shown" on its standard input is answered with
// the number of rows the list shows and the last of them, tab-separated. Nothing wakes it while
// nothing arrives.
//
//   program_receiving DEVICE_DIR PORT_NAME

#include "RIC.h"
#include "RX.h"
#include "ShownCodes.h"
#include "Startup.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <unistd.h>

namespace {

void answerShown(const RX &rx)
{
    std::printf("%d\t%s\n", ShownCodes::rowCount(rx), ShownCodes::lastRow(rx).trimmed().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEVICE_DIR PORT_NAME\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<RIC> window = startProgram(QString::fromLocal8Bit(argv[1]));
    window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentText(QString::fromLocal8Bit(argv[2]));
    window->findChild<QToolButton *>(QStringLiteral("Command1"))->click();
    if (!window->connection().isConnected()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(window->comm1().errorString()));
        return 2;
    }

    // "RX Data Com" runs its windows modally; a timer answers its notice and notes the window,
    // and stops once the window shows so that nothing polls while the benchmark measures.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    commands.setEnabled(false);
    RX *rx = nullptr;
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->accept();
        } else if (auto *shown = qobject_cast<RX *>(modal); shown && shown->isVisible()) {
            opener.stop();
            rx = shown;
            std::printf("ready\n");
            std::fflush(stdout);
            commands.setEnabled(true);
        }
    });
    opener.start(20);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        if (rx)
            answerShown(*rx);
    });
    QTimer::singleShot(0, window->findChild<QToolButton *>(QStringLiteral("Command19")), &QToolButton::click);
    return app.exec();
}
