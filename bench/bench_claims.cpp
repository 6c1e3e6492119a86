// Claims: Connect refuses a port that another program has open, so it searches every process's
// descriptors for the device. With 2,000 processes holding 20 descriptors each (descriptors of
// /dev/null and pipes), a Connect to a pseudo-terminal through the engine must take under 50 ms.
// The search alone is timed beside it, and a claim refused and tried again, as the wait for a
// returning scanner tries every 250 ms while another program holds the port. Medians of nine, of the time on the clock and of this
// process's CPU time, which a busy machine inflates less.

#include "PortClaim.h"
#include "PortEnumerator.h"
#include "PortHolderSearch.h"
#include "ScannerSession.h"
#include "VirtualPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Processes = 2000;
constexpr int Descriptors = 20;
constexpr int Repetitions = 9;
constexpr double GoalMs = 50;

// Processes that hold descriptors and sleep, ended with this one at the latest.
class Crowd
{
public:
    explicit Crowd(int count)
    {
        for (int n = 0; n < count; ++n) {
            const pid_t child = ::fork();
            if (child == 0)
                sleepHolding();
            if (child < 0)
                break;
            m_children.push_back(child);
        }
    }
    ~Crowd()
    {
        for (const pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (const pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }
    int size() const { return int(m_children.size()); }

private:
    [[noreturn]] static void sleepHolding()
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close_range(3, ~0U, 0);
        // Standard input, output and error, then /dev/null and pipes up to the count.
        int open = 3;
        while (open + 2 <= Descriptors) {
            int ends[2];
            if (::pipe(ends) != 0)
                break;
            open += 2;
        }
        while (open < Descriptors && ::open("/dev/null", O_RDONLY) >= 0)
            ++open;
        for (;;)
            ::pause();
    }

    std::vector<pid_t> m_children;
};

struct Medians
{
    double wallMs;
    double cpuMs; // this process's, kernel time included: the search is mostly system calls
};

double cpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Medians medians(const std::function<void()> &work)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int n = 0; n < Repetitions; ++n) {
        QElapsedTimer clock;
        const double cpuBefore = cpuMs();
        clock.start();
        work();
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - cpuBefore);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char *argv[])
{
    // Forked before anything else opens, so that the crowd holds only its own descriptors.
    const Crowd crowd(Processes);
    QCoreApplication app(argc, argv);
    if (crowd.size() != Processes) {
        std::fprintf(stderr, "only %d processes started\n", crowd.size());
        return 2;
    }
    QTemporaryDir dev;
    VirtualPort scanner(dev.path(), QStringLiteral("ttyB0"));
    if (!scanner.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    ScannerSession session(PortEnumerator(dev.path(), {}, QString()));
    bool connected = true;
    const Medians connect = medians([&] {
        connected = connected && !session.connectPort(scanner.linkName());
        session.disconnectPort();
    });
    if (!connected) {
        std::fprintf(stderr, "the port did not open\n");
        return 2;
    }
    const QString device = QFileInfo(scanner.linkPath()).canonicalFilePath();
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0)
        return 2;
    const quint64 deviceNumber = node.st_rdev;
    const Medians search = medians([&] { PortHolderSearch::find(device, deviceNumber); });

    // The holder: a child that inherited a descriptor of the device and waits.
    const int held = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const pid_t holder = held < 0 ? -1 : ::fork();
    if (holder == 0) {
        // Only the device: with the far end inherited too it would be the scanner, not a holder.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != held)
                ::close(fd);
        }
        ::pause();
        ::_exit(0);
    }
    if (held >= 0)
        ::close(held);
    PortClaim claim;
    bool refused = holder > 0 && claim.claim(device).has_value();
    const Medians retry = medians([&] { refused = claim.claim(device).has_value() && refused; });
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    if (!refused) {
        std::fprintf(stderr, "the held port was not refused\n");
        return 2;
    }

    const QString crowdText = QStringLiteral("%1 processes of %2 descriptors").arg(Processes).arg(Descriptors);
    const bool holds = connect.wallMs < GoalMs;
    std::printf("claims: Connect, %s, median (ms)\t%.1f (CPU %.1f)\t< %.0f\t%s\n", qPrintable(crowdText),
                connect.wallMs, connect.cpuMs, GoalMs, holds ? "yes" : "NO");
    std::printf("claims: holder search, %s, median (ms)\t%.1f (CPU %.1f)\t-\tyes\n", qPrintable(crowdText),
                search.wallMs, search.cpuMs);
    const bool retryHolds = retry.wallMs < GoalMs;
    std::printf("claims: a refused claim tried again, %s, median (ms)\t%.1f (CPU %.1f)\t< %.0f\t%s\n",
                qPrintable(crowdText), retry.wallMs, retry.cpuMs, GoalMs, retryHolds ? "yes" : "NO");
    return holds && retryHolds ? 0 : 1;
}
