// Line rate: a scanner on a 9600 bit/s line sends 12-character codes back to back, paced at
// 960 bytes a second, for 30 s into the scan data window in serial mode. The program's CPU time
// (the process's accounting less the far side's sending thread) over the wall time must stay
// under 1% of a core, and 99% of the codes must be in the list within 20 ms of the moment their
// carriage return was written.

#include "BenchRow.h"
#include "ProcessCpu.h"
#include "RX.h"
#include "Session.h"
#include "Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr double BytesPerSecond = 960;
constexpr int RunSeconds = 30;
constexpr double GoalPercent = 1.0;
constexpr double GoalLatencyMs = 20;

QByteArray code(int n)
{
    return QByteArray::number(n).rightJustified(12, '0') + "\r\n";
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session session;
    if (!session.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(session.failure()));
        return 2;
    }
    QTemporaryDir data;
    RX rx(session.ric().connection(), RX::Mode::Serial, data.path(), &session.ric());
    rx.show();
    WaitMilliseconds(RX::StartDelayMs + 500);

    const int count = int(RunSeconds * BytesPerSecond / code(0).size());
    QList<QByteArray> codes;
    QByteArray expected;
    for (int n = 0; n < count; ++n) {
        codes.append(code(n));
        expected += codes.last();
    }

    // When each entry reached the list.
    std::vector<qint64> listed;
    listed.reserve(size_t(count));
    auto *list = rx.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    QObject::connect(list, &QPlainTextEdit::textChanged, &rx, [&] {
        const qint64 now = FarSide::nowNs();
        while (listed.size() < size_t(rx.entryCount()))
            listed.push_back(now);
    });

    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = processCpuMs();
    session.scanner().startPaced(codes, BytesPerSecond);
    while (listed.size() < size_t(count) && wall.elapsed() < (RunSeconds + 10) * 1000)
        WaitMilliseconds(100);
    session.scanner().waitPaced();
    const double cpuMs = double(processCpuMs() - cpuBefore) - session.scanner().pacedThreadCpuNs() / 1e6;
    const double percent = 100.0 * cpuMs / double(wall.elapsed());

    const std::vector<qint64> written = session.scanner().pacedStamps();
    std::vector<double> latencies;
    for (size_t i = 0; i < listed.size(); ++i)
        latencies.push_back(double(listed[i] - written[i]) / 1e6);
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies.empty() ? -1 : latencies[size_t(double(latencies.size() - 1) * 0.99)];
    const bool complete = rx.listBytes().value_or(QByteArray()) == expected;
    rx.close();

    return printRows({
        {QStringLiteral("5 line rate: CPU, 960 byte/s for %1 s (% of a core)").arg(RunSeconds),
         fixed(percent, 3), QStringLiteral("< %1").arg(GoalPercent), percent < GoalPercent},
        {QStringLiteral("5 line rate: code in list after its CR, p99 of %1 (ms)").arg(count),
         complete ? fixed(p99, 2) : QStringLiteral("%1 of %2 listed").arg(listed.size()).arg(count),
         QStringLiteral("<= %1").arg(GoalLatencyMs), complete && p99 >= 0 && p99 <= GoalLatencyMs},
    });
}
