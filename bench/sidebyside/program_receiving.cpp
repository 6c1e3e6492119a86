// The program as a user leaves it to read a scanner, for the side-by-side benchmark: started as
// main() starts it on the device folder given, the port given connected with the main window's
// Connect, and "RX Data Com" opened with its notice answered. Prints "ready" once the scan data
// window shows. Then answers each line on its standard input with the number of rows the list
// shows, the last of them, and when each row reached the screen (the monotonic clock in ns as the
// list's first paint after the row was handed to it begins, space-separated), tab-separated.
// Nothing wakes it while nothing arrives.

#include "Bench.h"
#include "RX.h"
#include "Startup.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

// Stamps the rows handed to the list as its next paint begins. A paint keeps one stamp and the
// count of its rows, spelled out only when asked: the benchmark measures this process, and a flood
// of 20,000 rows must not cost it 20,000 stamps while the list paints.
class PaintStamps : public QObject
{
public:
    int waiting = 0;

    QByteArray listed() const
    {
        QByteArray all;
        for (const auto &[rows, stamp] : m_paints)
            all += (QByteArray::number(stamp) + ' ').repeated(rows);
        return all.trimmed();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && waiting > 0) {
            const std::chrono::nanoseconds now = std::chrono::steady_clock::now().time_since_epoch();
            m_paints.append({std::exchange(waiting, 0), qint64(now.count())});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<std::pair<int, qint64>> m_paints; // rows, when the paint that first showed them began
};

} // namespace

int main(int argc, char *argv[])
{
    prepareDisplayConnection();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEVICE_DIR PORT_NAME\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<RIC> window = startProgram(QString::fromLocal8Bit(argv[1]));
    if (const QString failure = connectTo(*window, QString::fromLocal8Bit(argv[2])); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 2;
    }

    // "RX Data Com" runs its windows modally; a timer answers its notice and notes the window,
    // and stops once the window shows so that nothing polls while the benchmark measures.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    commands.setEnabled(false);
    RX *rx = nullptr;
    PaintStamps stamps;
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->accept();
        } else if (auto *shown = qobject_cast<RX *>(modal); shown && shown->isVisible()) {
            opener.stop();
            rx = shown;
            QObject::connect(&listRows(*rx), &QAbstractItemModel::rowsInserted, rx,
                             [&stamps](const QModelIndex &, int first, int last) { stamps.waiting += last - first + 1; });
            listViewport(*rx).installEventFilter(&stamps);
            std::printf("ready\n");
            std::fflush(stdout);
            commands.setEnabled(true);
        }
    });
    opener.start(20);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        const QAbstractItemModel &rows = listRows(*rx);
        const QString last = rows.index(rows.rowCount() - 1, 0).data().toString().trimmed();
        std::printf("%d\t%s\t%s\n", rows.rowCount(), qPrintable(last), stamps.listed().constData());
        std::fflush(stdout);
    });
    QTimer::singleShot(0, window->findChild<QToolButton *>("Command19"), &QToolButton::click);
    return app.exec();
}
