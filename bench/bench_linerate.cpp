// Line rate: a scanner on a 9600 bit/s line sends 12-character codes back to back, paced at
// 960 bytes a second, for 30 s into the scan data window in serial mode. The program's CPU time
// (the process's accounting less the far side's pacing thread) over the wall time must stay
// under 1% of a core, and 99% of the codes must be in the list within 20 ms of the moment their
// carriage return was written.
//
// The program and the far side share one core. On a virtual machine a thread woken on an idle
// second core is charged for waking that core (here 0.3 to 0.5 ms a wake-up, several times what
// receiving a code costs), which no receiver can avoid; a bare receiver that only polls and reads
// the same stream is measured on two cores and on one, side by side, to show it. CPU is taken
// over six windows of 4.5 s; their median is the figure, since neighbours on a shared machine
// sometimes slow one window down.

#include "BenchRow.h"
#include "RX.h"
#include "Session.h"
#include "Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double BytesPerSecond = 960;
constexpr int RunSeconds = 30;
constexpr int Windows = 6;
constexpr int WindowMs = 4500;
constexpr int ReferenceSeconds = 10;
constexpr double GoalPercent = 1.0;
constexpr double GoalLatencyMs = 20;

QByteArray code(int n)
{
    return QByteArray::number(n).rightJustified(12, '0') + "\r\n";
}

QList<QByteArray> codesFor(double seconds)
{
    QList<QByteArray> codes;
    const int count = int(seconds * BytesPerSecond / double(code(0).size()));
    for (int n = 0; n < count; ++n)
        codes.append(code(n));
    return codes;
}

qint64 processCpuNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The least any receiver can cost: this thread only polls the port and reads what the far side
// sends at line rate. % of a core, or -1 when bytes went missing.
double bareReceiverPercent()
{
    QTemporaryDir dev;
    FarSide scanner(dev.path());
    const int port = ::open(QFile::encodeName(dev.filePath(scanner.linkName())).constData(),
                            O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (!scanner.isValid() || port < 0)
        return -1;
    const QList<QByteArray> codes = codesFor(ReferenceSeconds);
    const qint64 expected = qint64(codes.size()) * code(0).size();

    const qint64 wallBefore = FarSide::nowNs();
    const qint64 cpuBefore = processCpuNs();
    scanner.startPaced(codes, BytesPerSecond);
    qint64 received = 0;
    char buffer[4096];
    while (received < expected) {
        pollfd ready {port, POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0)
            break;
        const ssize_t n = ::read(port, buffer, sizeof buffer);
        if (n > 0)
            received += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    scanner.waitPaced();
    const double cpuNs = double(processCpuNs() - cpuBefore - scanner.pacedThreadCpuNs());
    ::close(port);
    return received == expected ? 100.0 * cpuNs / double(FarSide::nowNs() - wallBefore) : -1;
}

bool stayOnThisCore()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(::sched_getcpu(), &cores);
    // Threads started from here on inherit it.
    return ::sched_setaffinity(0, sizeof cores, &cores) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const double bareTwoCores = bareReceiverPercent();
    if (!stayOnThisCore()) {
        std::fprintf(stderr, "cannot keep to one core: %s\n", std::strerror(errno));
        return 2;
    }
    const double bareOneCore = bareReceiverPercent();

    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session session;
    if (session.reportFailure())
        return 2;
    QTemporaryDir data;
    RX rx(session.ric().connection(), RX::Mode::Serial, data.path(), &session.ric());
    rx.show();
    WaitMilliseconds(RX::StartDelayMs + 500);

    const QList<QByteArray> codes = codesFor(RunSeconds);
    const int count = int(codes.size());
    QByteArray expected;
    for (const QByteArray &one : codes)
        expected += one;

    // When each entry reached the list.
    std::vector<qint64> listed;
    listed.reserve(size_t(count));
    const QAbstractItemModel *list = rx.findChild<QListView *>(QStringLiteral("Text1"))->model();
    QObject::connect(list, &QAbstractItemModel::rowsInserted, &rx, [&] {
        const qint64 now = FarSide::nowNs();
        while (listed.size() < size_t(list->rowCount()))
            listed.push_back(now);
    });

    QElapsedTimer wall;
    wall.start();
    FarSide &scanner = session.scanner();
    scanner.startPaced(codes, BytesPerSecond);
    std::vector<double> percents;
    qint64 wallBefore = FarSide::nowNs();
    qint64 cpuBefore = processCpuNs() - scanner.pacerCpuNsSoFar();
    for (int window = 0; window < Windows; ++window) {
        WaitMilliseconds(WindowMs);
        const qint64 wallNow = FarSide::nowNs();
        const qint64 cpuNow = processCpuNs() - scanner.pacerCpuNsSoFar();
        percents.push_back(100.0 * double(cpuNow - cpuBefore) / double(wallNow - wallBefore));
        wallBefore = wallNow;
        cpuBefore = cpuNow;
    }
    while (listed.size() < size_t(count) && wall.elapsed() < (RunSeconds + 10) * 1000)
        WaitMilliseconds(100);
    scanner.waitPaced();
    std::sort(percents.begin(), percents.end());
    const double median = (percents[Windows / 2 - 1] + percents[Windows / 2]) / 2;

    const std::vector<qint64> written = scanner.pacedStamps();
    std::vector<double> latencies;
    for (size_t i = 0; i < listed.size(); ++i)
        latencies.push_back(double(listed[i] - written[i]) / 1e6);
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies.empty() ? -1 : latencies[size_t(double(latencies.size() - 1) * 0.99)];
    const bool complete = rx.listBytes().value_or(QByteArray()) == expected;
    rx.close();

    printReferenceRow(QStringLiteral("5 line rate, for reference: bare poll-and-read receiver, "
                                     "two cores / one core (% of a core)"),
                      QStringLiteral("%1 / %2").arg(fixed(bareTwoCores, 3), fixed(bareOneCore, 3)));
    return printRows({
        {QStringLiteral("5 line rate: CPU, 960 byte/s for %1 s, one core (% of a core)").arg(RunSeconds),
         QStringLiteral("%1 (%2-%3)").arg(fixed(median, 3), fixed(percents.front(), 3),
                                          fixed(percents.back(), 3)),
         QStringLiteral("< %1").arg(GoalPercent), median < GoalPercent},
        {QStringLiteral("5 line rate: code in list after its CR, p99 of %1 (ms)").arg(count),
         complete ? fixed(p99, 2) : QStringLiteral("%1 of %2 listed").arg(listed.size()).arg(count),
         QStringLiteral("<= %1").arg(GoalLatencyMs), complete && p99 >= 0 && p99 <= GoalLatencyMs},
    });
}
