#include "Bench.h"

#include "PortErrorTexts.h"
#include "ScannerSession.h"
#include "RX.h"
#include "Startup.h"
#include "Waits.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <pthread.h>
#include <sched.h>

namespace {

// Empty when the session's main window is connected; otherwise why not.
QString start(Session &session)
{
    // The far side's reader stamps the bytes the program writes, so on a busy machine it must not
    // queue behind other work: it starts while this thread runs at a real-time priority (where the
    // system allows it) and keeps that priority; this thread, the program's, returns to normal.
    const sched_param realtime {sched_get_priority_min(SCHED_FIFO)};
    const bool raised = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realtime) == 0;
    session.scanner = std::make_unique<VirtualPort>(session.dev.path(), "ttyB0");
    if (raised) {
        const sched_param normal {0};
        ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &normal);
    }
    if (!session.scanner->isValid())
        return "no pseudo-terminal";
    session.ric = startProgram(session.dev.path());
    const QString failure = connectTo(*session.ric, session.scanner->linkName());
    WaitMilliseconds(100);
    return failure;
}

QAbstractItemView *list(const RX &rx)
{
    return rx.findChild<QAbstractItemView *>("Text1");
}

// Ends the loop after the first paint of the list once `reached` is set; the queued exit lets
// the painted rows reach the screen first.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QEventLoop &loop) : m_loop(loop) {}
    bool reached = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && reached)
            QTimer::singleShot(0, &m_loop, [this] { m_loop.exit(0); });
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

} // namespace

int runBench(int argc, char *argv[], const std::function<QList<BenchRow>(Session &)> &measure)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session session;
    if (const QString failure = start(session); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 2;
    }
    bool allHold = true;
    for (const BenchRow &row : measure(session)) {
        std::printf("%s\t%s\t%s\t%s\n", qPrintable(row.figure), qPrintable(row.measured),
                    qPrintable(row.goal), row.holds ? "yes" : "NO");
        allHold = allHold && row.holds;
    }
    std::fflush(stdout);
    return allHold ? 0 : 1;
}

QString connectTo(RIC &ric, const QString &linkName)
{
    ric.findChild<QComboBox *>("Combo1")->setCurrentText(linkName);
    ric.findChild<QToolButton *>("Command1")->click();
    if (ric.session().isConnected())
        return {};
    const std::optional<PortOpenFailure> &failure = ric.session().lastOpenFailure();
    return QStringLiteral("could not connect: %1").arg(failure ? portErrorText(*failure) : QString());
}

void answerYesWhenAsked(std::function<void()> beforeYes)
{
    QTimer::singleShot(5, [beforeYes = std::move(beforeYes)]() mutable {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (beforeYes)
                beforeYes();
            box->button(QMessageBox::Yes)->click();
        } else {
            answerYesWhenAsked(std::move(beforeYes));
        }
    });
}

QAbstractItemModel &listRows(const RX &rx)
{
    return *list(rx)->model();
}

QWidget &listViewport(const RX &rx)
{
    return *list(rx)->viewport();
}

bool waitPainted(RX &rx, const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    PaintWatch watch(loop);
    watch.reached = done();
    listViewport(rx).installEventFilter(&watch);
    QObject::connect(&listRows(rx), &QAbstractItemModel::rowsInserted, &watch,
                     [&] { watch.reached = watch.reached || done(); });
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}
