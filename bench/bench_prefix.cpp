// Waiting cost: the prefix and suffix window sends a prefix of six characters (preamble, payload
// frame, six character frames: seven pauses of 200 ms). The CPU time the process uses from the
// moment the question is answered until the send has ended must stay under 20 ms. The far side
// reads nothing meanwhile (the few bytes wait in the pseudo-terminal), so the figure is the
// program's own. Done three times; the greatest counts.

#include "BenchRow.h"
#include "PREFSUFF.h"
#include "Session.h"
#include "Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <ctime>

namespace {

constexpr int Sends = 3;
constexpr double GoalMs = 20;

qint64 processCpuNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Presses Yes on the question once it is up and notes the CPU time at that moment.
void answerYesWhenAsked(qint64 &cpuAtAnswer)
{
    QTimer::singleShot(5, [&cpuAtAnswer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            cpuAtAnswer = processCpuNs();
            box->button(QMessageBox::Yes)->click();
        } else {
            answerYesWhenAsked(cpuAtAnswer);
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session session;
    if (session.reportFailure())
        return 2;
    PREFSUFF window(session.ric().connection(), &session.ric());
    window.show();
    const QStringList codes{"41", "42", "43", "44", "45", "46"};
    for (int row = 0; row < codes.size(); ++row)
        window.findChild<QLineEdit *>(QStringLiteral("Text%1").arg(row + 1))->setText(codes[row]);
    auto *setPrefix = window.findChild<QToolButton *>(QStringLiteral("Command2"));
    WaitMilliseconds(300);

    double most = -1;
    double longestWallMs = 0;
    for (int send = 0; send < Sends; ++send) {
        qint64 cpuAtAnswer = 0;
        answerYesWhenAsked(cpuAtAnswer);
        QElapsedTimer wall;
        wall.start();
        setPrefix->click(); // returns once the last frame is out
        const qint64 cpuAtEnd = processCpuNs();
        longestWallMs = std::max(longestWallMs, double(wall.elapsed()));
        most = std::max(most, double(cpuAtEnd - cpuAtAnswer) / 1e6);
        WaitMilliseconds(300);
    }
    // Seven pauses: a send that skipped any would be cheap for the wrong reason.
    const bool paused = longestWallMs >= 7 * 200;

    return printRows({{QStringLiteral("2 waiting: CPU of a 6-character prefix send, worst of %1 (ms)").arg(Sends),
                       paused ? fixed(most, 2) : QStringLiteral("send took %1 ms").arg(longestWallMs),
                       QStringLiteral("< %1").arg(GoalMs), paused && most < GoalMs}});
}
