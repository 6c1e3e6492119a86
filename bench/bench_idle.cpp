// Idle cost: the main window connected to a quiet scanner, then the scan data window open in
// serial mode with nothing arriving. Each is left alone for 10 s; the process's CPU time from
// the kernel's accounting over the wall time must stay under 0.5% of one core. The far side
// runs no thread meanwhile, so the figure is the program's own.

#include "BenchRow.h"
#include "ProcessCpu.h"
#include "RX.h"
#include "Session.h"
#include "Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

constexpr int IdleMs = 10'000;
constexpr double GoalPercent = 0.5;

double idleCpuPercent()
{
    QElapsedTimer wall;
    wall.start();
    const qint64 before = processCpuMs();
    WaitMilliseconds(IdleMs);
    return 100.0 * double(processCpuMs() - before) / double(wall.elapsed());
}

BenchRow row(const char *figure, double percent)
{
    return {QString::fromLatin1(figure), fixed(percent, 3), QStringLiteral("< %1").arg(GoalPercent),
            percent < GoalPercent};
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session session;
    if (session.reportFailure())
        return 2;
    // Start-up work (fonts, first paints) is over before the count starts.
    WaitMilliseconds(500);
    const double connected = idleCpuPercent();

    QTemporaryDir data;
    RX rx(session.ric().connection(), RX::Mode::Serial, data.path(), &session.ric());
    rx.show();
    WaitMilliseconds(RX::StartDelayMs + 500);
    const double scanWindow = idleCpuPercent();
    rx.close();

    return printRows({row("1 idle: main window connected, 10 s (% of a core)", connected),
                      row("1 idle: scan data window open, serial, 10 s (% of a core)", scanWindow)});
}
