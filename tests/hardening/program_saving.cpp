// The program as main() starts it, termination signals included, driven as a user would: it
// connects to the port given, opens "RX Data Com", finds codes codes in its list and presses
// "Append to DATA.TXT" in its working folder. The question is answered Yes ("answer") or left
// open ("hold"). Prints "asked" when the question shows, so another process can signal it.
#include "RIC.h"
#include "RX.h"
#include "ScanCodes.h"
#include "Startup.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DEVICE_DIR PORT_NAME CODES answer|hold\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<RIC> window = startProgram(QString::fromLocal8Bit(argv[1]));
    endOnTerminationSignals(*window);
    window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentText(QString::fromLocal8Bit(argv[2]));
    window->findChild<QToolButton *>(QStringLiteral("Command1"))->click();
    if (!window->session().isConnected()) {
        std::fprintf(stderr, "not connected\n");
        return 2;
    }
    const int codes = QByteArray(argv[3]).toInt();
    const bool answer = QByteArray(argv[4]) == "answer";

    QTimer user;
    bool filled = false;
    bool asked = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (!box->text().startsWith(QStringLiteral("Append to file"))) {
                box->accept(); // the reminder
            } else if (!asked) {
                asked = true;
                std::printf("asked\n");
                std::fflush(stdout);
                if (answer)
                    box->button(QMessageBox::Yes)->click();
            }
        } else if (auto *rx = qobject_cast<RX *>(modal); rx && rx->isVisible() && !filled) {
            filled = true;
            QByteArray entries;
            entries.reserve(codes);
            for (int i = 0; i < codes; ++i)
                entries += QByteArray::number(i).rightJustified(9, '0').prepend('C') + "\r\n";
            rx->findChild<ScanCodes *>()->append(entries);
            QTimer::singleShot(0, rx->findChild<QToolButton *>(QStringLiteral("Command1")),
                               &QToolButton::click);
        }
    });
    user.start(10);
    QTimer::singleShot(0, window->findChild<QToolButton *>(QStringLiteral("Command19")),
                       &QToolButton::click);
    return app.exec();
}
