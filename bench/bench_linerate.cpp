// Line rate, seen by the user: a scanner sends 80 codes of 12 digits and CR LF a second for 20 s
// into the scan data window in serial mode; 99% of the codes must be in the list within 50 ms of
// the moment their carriage return was written. The CPU the program and the X server spend on
// it is measured side by side with other serial terminals (bench_sidebyside).

#include "BenchRow.h"
#include "PacedWriter.h"
#include "RX.h"
#include "Session.h"
#include "ShownCodes.h"
#include "Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr double CodesPerSecond = 80;
constexpr int RunSeconds = 20;
constexpr double GoalLatencyMs = 50;

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session session;
    if (session.reportFailure())
        return 2;
    QTemporaryDir data;
    RX rx(session.ric().connection(), RX::Mode::Serial, data.path(), &session.ric());
    rx.show();
    WaitMilliseconds(RX::StartDelayMs + 500);

    const QList<QByteArray> codes = benchCodes(1, int(CodesPerSecond * RunSeconds));
    const int count = int(codes.size());

    // When each code reached the list.
    std::vector<qint64> listed;
    listed.reserve(size_t(count));
    ShownCodes::onRowsAdded(rx, &rx, [&] {
        const qint64 now = PacedWriter::nowNs();
        while (listed.size() < size_t(ShownCodes::rowCount(rx)))
            listed.push_back(now);
    });

    PacedWriter writer(session.scanner(), codes, CodesPerSecond);
    QDeadlineTimer deadline((RunSeconds + 10) * 1000);
    while (listed.size() < size_t(count) && !deadline.hasExpired())
        WaitMilliseconds(100);
    writer.wait();

    const std::vector<qint64> &written = writer.stamps();
    std::vector<double> latencies;
    for (size_t i = 0; i < listed.size() && i < written.size(); ++i)
        latencies.push_back(double(listed[i] - written[i]) / 1e6);
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies.empty() ? -1 : latencies[size_t(double(latencies.size() - 1) * 0.99)];
    const bool complete = rx.listBytes().value_or(QByteArray()) == codes.join();
    rx.close();

    return printRows({
        {QStringLiteral("5 line rate: code in the list after its CR, 80 codes/s, p99 of %1 (ms)").arg(count),
         complete ? fixed(p99, 2) : QStringLiteral("%1 of %2 listed").arg(listed.size()).arg(count),
         QStringLiteral("<= %1").arg(GoalLatencyMs), complete && p99 >= 0 && p99 <= GoalLatencyMs},
    });
}
