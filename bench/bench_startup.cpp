// Start-up: the program (startup_program) and a minimal Qt Widgets program (startup_minimal) are
// started the same way, alternately, several times in this run. Each time is from just before
// the process is spawned to the moment it reports its window shown; peak resident memory comes
// from the kernel's accounting of the ended child. The program's median time and its peak memory
// may be at most 1.5 times the minimal program's.

#include "BenchRow.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int Runs = 9;
constexpr double GoalRatio = 1.5;

qint64 nowNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Start
{
    double ms;
    long peakKb;
};

// Spawns the program with its output on a pipe, waits for its report and its end.
std::optional<Start> startOnce(const std::string &path)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};

    const qint64 spawned = nowNs();
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string report;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            report.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0
        || report.empty())
        return std::nullopt;
    const qint64 shown = std::atoll(report.c_str());
    return Start {double(shown - spawned) / 1e6, usage.ru_maxrss};
}

template<typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string dir = QString::fromLocal8Bit(argv[0]).section(u'/', 0, -2).toStdString();
    const std::string program = (dir.empty() ? std::string(".") : dir) + "/startup_program";
    const std::string minimal = (dir.empty() ? std::string(".") : dir) + "/startup_minimal";
    (void)argc;

    std::vector<double> programMs, minimalMs;
    std::vector<long> programKb, minimalKb;
    // One start of each first, so neither pays alone for loading the libraries from disk.
    for (int run = -1; run < Runs; ++run) {
        const std::optional<Start> a = startOnce(program);
        const std::optional<Start> b = startOnce(minimal);
        if (!a || !b) {
            std::fprintf(stderr, "%s did not report its window\n", (!a ? program : minimal).c_str());
            return 2;
        }
        if (run < 0)
            continue;
        programMs.push_back(a->ms);
        programKb.push_back(a->peakKb);
        minimalMs.push_back(b->ms);
        minimalKb.push_back(b->peakKb);
    }
    const double timeRatio = median(programMs) / median(minimalMs);
    const double memoryRatio = double(*std::max_element(programKb.begin(), programKb.end()))
        / double(*std::max_element(minimalKb.begin(), minimalKb.end()));
    const QString goal = QStringLiteral("<= %1").arg(GoalRatio);

    return printRows({
        {QStringLiteral("6 start-up: program / minimal window, median of %1 (ms)").arg(Runs),
         QStringLiteral("%1 / %2 = %3").arg(fixed(median(programMs), 1), fixed(median(minimalMs), 1), fixed(timeRatio, 2)),
         goal, timeRatio <= GoalRatio},
        {QStringLiteral("6 start-up: peak resident memory, program / minimal (MB)"),
         QStringLiteral("%1 / %2 = %3").arg(fixed(*std::max_element(programKb.begin(), programKb.end()) / 1024.0, 1),
                                           fixed(*std::max_element(minimalKb.begin(), minimalKb.end()) / 1024.0, 1),
                                           fixed(memoryRatio, 2)),
         goal, memoryRatio <= GoalRatio},
    });
}
