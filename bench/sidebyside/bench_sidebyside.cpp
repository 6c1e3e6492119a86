// Side by side: the program and the serial terminals a user would pick instead to read a scanner
// (CuteCom, GTKTerm) on the X server named by DISPLAY, fed the same streams by one writer on a
// real pseudo-terminal: (a) line rate, 80 codes of 12 digits and CR LF a second; (b) a person
// scanning, 2 a second; (c) a burst of 20,000 codes. Each program's CPU and the X server's beside
// it are taken in 5 s windows; programs take turns in a rotating order. docs/performance.md
// describes every figure.
// Prints tab-separated rows: figure, program, CuteCom, GTKTerm, ratio to the best peer, goal,
// holds. Exits 1 when a goal does not hold, 2 when a program could not be measured.

#include "VirtualPort.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <thread>

namespace {

constexpr double LineRate = 80;
constexpr double PersonRate = 2;
constexpr int BurstCodes = 20'000;
constexpr int WindowSeconds = 5;
constexpr int IdleSeconds = 10;
constexpr int HeldCore = 1;
constexpr double IdleGoalPercent = 0.5;
constexpr double SteadyGoalRatio = 2.0;
constexpr double LatencyGoalMs = 100;

struct Options
{
    qint64 xserver = 0;
    QString shots;
    bool quick = false;
    int rounds = 3;
    int seconds = 20;
    int starts = 9;
};

enum class Who { Program, CuteCom, GTKTerm, EmptyWindow };

// Each contender's name and, for the peers, how they start (%1 stands for the port's path) and
// the configuration written for the run in a home folder of their own.
struct Contender
{
    QString name;
    QString command = {};
    QString configFile = {};
    QString config = {};
};

const std::map<Who, Contender> Contenders {
    {Who::Program, {"program"}},
    {Who::EmptyWindow, {"empty Qt window"}},
    // CuteCom reads its device from its session.
    {Who::CuteCom,
     {"CuteCom", "cutecom", ".config/CuteCom/CuteCom5.conf",
      "[sessions]\n1\\BaudRate=9600\n1\\DataBits=8\n1\\Parity=0\n1\\StopBits=1\n1\\FlowControl=0\n"
      "1\\OpenMode=1\n1\\autoReconnect=true\n1\\name=Default\n1\\Device=%1\nsize=1\n"}},
    // Without a configuration GTKTerm greets a new user with a dialog box; without the colours it
    // writes black on black.
    {Who::GTKTerm,
     {"GTKTerm", "gtkterm --port %1 --speed 9600", ".config/.gtktermrc",
      "[default]\nport\t= %1\nspeed\t= 9600\nbits\t= 8\nstopbits\t= 1\nparity\t= none\nflow\t= none\n"
      "wait_delay\t= 0\nwait_char\t= -1\nrs485_rts_time_before_tx\t= 30\nrs485_rts_time_after_tx\t= 30\n"
      "echo\t= False\ncrlfauto\t= False\ntimestamp\t= False\nfont\t= \"Monospace 12\"\n"
      "term_block_cursor\t= True\nterm_rows\t= 80\nterm_columns\t= 25\nterm_scrollback\t= 10000\n"
      "term_visual_bell\t= True\nterm_foreground_red\t= 0.660000\nterm_foreground_blue\t= 0.660000\n"
      "term_foreground_green\t= 0.660000\nterm_foreground_alpha\t= 1.000000\n"
      "term_background_red\t= 0.000000\nterm_background_blue\t= 0.000000\n"
      "term_background_green\t= 0.000000\nterm_background_alpha\t= 1.000000\n"}},
};

// The monotonic clock in nanoseconds; program_receiving stamps the rows it lists on the same.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntilNs(qint64 ns)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns - nowNs()));
}

// Codes of 12 digits and CR LF, the series in the leading digits: runs into one list stay apart.
QByteArray benchCode(int series, int n)
{
    return QByteArray::number(qint64(series) * 100'000'000 + n).rightJustified(12, '0') + "\r\n";
}

// CPU time of every thread of a process so far, from the scheduler's own accounting (finer than
// the clock ticks of /proc/PID/stat); -1 when there is no such process.
qint64 cpuNs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    qint64 total = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + "/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// A process's CPU as a percentage of a core, over the time since the last reading.
struct CpuMeter
{
    explicit CpuMeter(qint64 pid) : pid(pid) { percentSinceLast(); }
    double percentSinceLast()
    {
        const qint64 lastWall = std::exchange(wall, nowNs()), lastCpu = std::exchange(cpu, cpuNs(pid));
        return 100.0 * double(cpu - lastCpu) / double(wall - lastWall);
    }
    qint64 pid;
    qint64 wall = 0;
    qint64 cpu = 0;
};

long peakRssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

// Watches the X server for top-level windows being mapped (there is no window manager).
class MapWatch
{
public:
    MapWatch() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~MapWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // Forgets what was mapped before.
    void reset() { XSync(m_display, True); }
    // Waits for a top-level window to be mapped; when it was seen (nowNs()).
    std::optional<qint64> waitMapped(int timeoutMs)
    {
        const qint64 deadline = nowNs() + qint64(timeoutMs) * 1'000'000;
        for (qint64 left = deadline - nowNs(); m_display && left > 0; left = deadline - nowNs()) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect) {
                    m_window = event.xmap.window;
                    return nowNs();
                }
            }
            pollfd ready {ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&ready, 1, int(left / 1'000'000) + 1);
        }
        return std::nullopt;
    }

    Window window() const { return m_window; }

private:
    Display *m_display;
    Window m_window = 0;
};

// One start of a program under test, in a home folder of its own with a fresh configuration.
class Launch
{
public:
    // receive: the program further connected to the port with its scan data window open; the
    // program otherwise starts as a user starts it, not yet connected.
    Launch(Who who, bool oneCore, bool receive) : m_who(who), m_port(m_home.path(), "ttyB0")
    {
        const QString home = m_home.path();
        const QString bin = QCoreApplication::applicationDirPath();
        QDir(home).mkpath(".config/CuteCom");
        QDir(home).mkdir("run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : env.keys()) {
            if (name.startsWith("XDG_") || name == "LD_PRELOAD")
                env.remove(name);
        }
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("NO_AT_BRIDGE", "1");
        const Contender &contender = Contenders.at(who);
        QStringList command = QString(contender.command).replace("%1", m_port.linkPath()).split(u' ');
        if (who == Who::Program && receive)
            command = {bin + "/program_receiving", home, m_port.linkName()};
        else if (who == Who::Program)
            command = {VARNOX_APP};
        else if (who == Who::EmptyWindow)
            command = {bin + "/startup_minimal"};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!(who == Who::Program && receive))
            m_process.setStandardOutputFile(QProcess::nullDevice());
        if (!contender.config.isEmpty()) {
            QFile config(m_home.filePath(contender.configFile));
            if (config.open(QIODevice::WriteOnly))
                config.write(QFile::encodeName(contender.config.arg(m_port.linkPath())));
            // A pseudo-terminal has no modem lines, and both peers give up on a port whose
            // DTR/RTS requests fail.
            env.insert("LD_PRELOAD", bin + "/libmodemlines.so");
        }
        if (oneCore)
            command = QStringList {"taskset", "-c", QString::number(HeldCore)} + command;
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_spawned = nowNs();
        m_process.start(command.takeFirst(), command);
        m_process.waitForStarted();
    }

    ~Launch()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        // The serial port lock a killed program leaves behind.
        QFile::remove("/run/lock/LCK.." + QString(m_port.linkPath()).replace(u'/', u'_'));
    }

    qint64 pid() const { return m_process.processId(); }
    VirtualPort &port() { return m_port; }
    qint64 spawnedNs() const { return m_spawned; }

    // Ready to receive: its port open for a second and, for the program, the scan data window shown.
    bool waitReady(Window mainWindow)
    {
        const qint64 deadline = nowNs() + 20'000'000'000;
        if (m_who == Who::Program && readLine() != "ready")
            return false;
        // CuteCom opens its session's device only on its Open button, at the main window's top left.
        if (m_who == Who::CuteCom) {
            QThread::msleep(500);
            const QString click = QStringLiteral("mousemove --sync --window %1 50 43 click 1 mousemove --sync 1270 1010")
                                      .arg(mainWindow);
            if (QProcess::execute("xdotool", click.split(u' ')) != 0)
                return false;
        }
        while (nowNs() < deadline && !exited()) {
            // GTKTerm gives a port up at start when udev does not know it (a pseudo-terminal); it
            // opens it again, without asking udev, on SIGUSR1, but not while it is still starting:
            // asked again until the port stays open for a second.
            if (m_who == Who::GTKTerm)
                ::kill(pid_t(pid()), SIGUSR1);
            for (int tries = 0; tries < 50 && !m_port.isOpenedByPeer(); ++tries)
                QThread::msleep(20);
            if (m_port.isOpenedByPeer()) {
                QThread::msleep(1000);
                if (m_port.isOpenedByPeer())
                    return true;
            }
        }
        return false;
    }

    // The program only: the fields of its answer (rows shown, the last, when each was listed).
    QList<QByteArray> shown()
    {
        m_process.write("shown\n");
        m_process.waitForBytesWritten(5000);
        return readLine().split('\t');
    }

private:
    bool exited() { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0); }

    QByteArray readLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20'000)) {
        }
        return m_process.readLine().trimmed();
    }

    Who m_who;
    QTemporaryDir m_home;
    VirtualPort m_port;
    QProcess m_process;
    qint64 m_spawned = 0;
};

// Each round's value of a figure; shown as the median with the least and greatest round.
using Figure = std::vector<double>;

double median(Figure values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The figures of every contender, by row.
using Results = std::map<QString, std::map<Who, Figure>>;

QString latencyRow(const Options &options)
{
    return QStringLiteral("5 line rate: code on screen after its CR, 80 codes/s, p99 of %1 (ms)")
        .arg(LineRate * options.seconds);
}

// Streams (a) and (b): one write per code at its rate, from this thread, held on the program's
// core for one core; the medians of the 5 s windows go into the results. The line rate's writes'
// stamps on two cores, for the program's latency.
std::vector<qint64> measureRates(Launch &launch, const Options &options, Results &results, Who who, bool oneCore)
{
    cpu_set_t allCores, heldCore;
    ::sched_getaffinity(0, sizeof allCores, &allCores);
    CPU_ZERO(&heldCore);
    CPU_SET(HeldCore, &heldCore);
    if (oneCore)
        ::sched_setaffinity(0, sizeof heldCore, &heldCore);
    std::vector<qint64> written;
    for (const double rate : {LineRate, PersonRate}) {
        const int series = rate == LineRate ? 1 : 2;
        const int count = int(rate * options.seconds);
        std::vector<qint64> stamps;
        Figure programCpu, xserverCpu, both;
        CpuMeter program(launch.pid()), xserver(options.xserver);
        const qint64 start = nowNs();
        for (int window = 1; window * WindowSeconds <= options.seconds; ++window) {
            const qint64 windowEnd = start + qint64(window) * WindowSeconds * 1'000'000'000;
            for (int next = int(stamps.size()); next < count; ++next) {
                const qint64 due = start + qint64(double(next) * 1e9 / rate);
                if (due >= windowEnd)
                    break;
                sleepUntilNs(due);
                stamps.push_back(nowNs());
                launch.port().send(benchCode(series, next));
            }
            sleepUntilNs(windowEnd);
            programCpu.push_back(program.percentSinceLast());
            xserverCpu.push_back(xserver.percentSinceLast());
            both.push_back(programCpu.back() + xserverCpu.back());
        }
        const QString key = QStringLiteral("%1 codes/s, %2").arg(rate).arg(oneCore ? "one core" : "two cores");
        results[key + ": CPU (% of a core)"][who].push_back(median(programCpu));
        results[key + ": X server CPU beside it (% of a core)"][who].push_back(median(xserverCpu));
        results[key + ": program + X server (% of a core)"][who].push_back(median(both));
        if (rate == LineRate && !oneCore) {
            results[key + ": greatest 5 s window / median"][who].push_back(
                *std::max_element(programCpu.begin(), programCpu.end()) / median(programCpu));
            written = stamps;
        }
        QThread::msleep(1000);
    }
    ::sched_setaffinity(0, sizeof allCores, &allCores);
    return written;
}

// Stream (c), written as fast as the pseudo-terminal takes it: the time until the program is idle
// again and the CPU it spent.
void measureBurst(Launch &launch, Results &results, Who who)
{
    QByteArray codes;
    for (int n = 0; n < BurstCodes; ++n)
        codes += benchCode(3, n);
    const qint64 cpuBefore = cpuNs(launch.pid());
    const qint64 start = nowNs();
    std::atomic<bool> written = false;
    std::thread writer([&] {
        launch.port().send(codes);
        written = true;
    });
    // Busy while the last 100 ms took more than 3 ms of CPU (a terminal that reads a flood in
    // small helpings works at a few per cent); idle once everything is written and 1 s has
    // passed without being busy. Sampled every 10 ms.
    std::deque<std::pair<qint64, qint64>> recent {{start, cpuBefore}}; // (wall, CPU)
    qint64 lastBusy = start, lastBusyCpu = cpuBefore;
    while ((!written || nowNs() - lastBusy < 1'000'000'000) && nowNs() - start < 60'000'000'000) {
        QThread::msleep(10);
        const qint64 wall = nowNs(), cpu = cpuNs(launch.pid());
        while (recent.size() > 1 && wall - recent[1].first >= 100'000'000)
            recent.pop_front();
        if (cpu - recent.front().second > 3'000'000) {
            lastBusy = wall;
            lastBusyCpu = cpu;
        }
        recent.emplace_back(wall, cpu);
    }
    writer.join();
    results["burst of 20,000 codes: s until idle"][who].push_back(double(lastBusy - start) / 1e9);
    results["burst of 20,000 codes: CPU s"][who].push_back(double(lastBusyCpu - cpuBefore) / 1e9);
}

// The program's list after the run: every code a row, the last the burst's; and the p99 of the
// time from each line rate code's write to its row.
void checkProgramList(Launch &launch, const Options &options, Results &results, const std::vector<qint64> &written)
{
    const QList<QByteArray> fields = launch.shown();
    const int expected = int((LineRate + PersonRate) * options.seconds) + BurstCodes;
    const QByteArray lastCode = benchCode(3, BurstCodes - 1).trimmed();
    const bool whole = fields.value(0).toInt() == expected && fields.value(1) == lastCode;
    results["burst of 20,000 codes: last code shown"][Who::Program].push_back(whole ? 1 : 0);
    if (!whole)
        std::fprintf(stderr, "program shows %s rows, the last %s\n", fields.value(0).constData(),
                     fields.value(1).constData());
    const QList<QByteArray> listed = fields.value(2).split(' ');
    if (written.empty() || size_t(listed.size()) < written.size()) {
        // A code that never reached the list was never in view.
        results[latencyRow(options)][Who::Program].push_back(std::numeric_limits<double>::infinity());
        return;
    }
    std::vector<double> latencies;
    for (size_t i = 0; i < written.size(); ++i)
        latencies.push_back(double(listed[qsizetype(i)].toLongLong() - written[i]) / 1e6);
    std::sort(latencies.begin(), latencies.end());
    results[latencyRow(options)][Who::Program].push_back(latencies[size_t(double(latencies.size() - 1) * 0.99)]);
}

// One round of one contender: a start on two cores for idle, (a), (b) and (c), one held on one
// core for (a) and (b).
bool runRound(Who who, const Options &options, MapWatch &maps, Results &results, int round)
{
    for (const bool oneCore : {false, true}) {
        maps.reset();
        Launch launch(who, oneCore, true);
        if (launch.pid() <= 0 || !maps.waitMapped(20'000) || !launch.waitReady(maps.window())) {
            std::fprintf(stderr, "%s did not start and open its port\n", qPrintable(Contenders.at(who).name));
            return false;
        }
        // Fonts, first paints and the first reads are over before anything is counted.
        QThread::msleep(2000);
        if (!oneCore) {
            CpuMeter idle(launch.pid());
            QThread::msleep(IdleSeconds * 1000);
            results["idle, port open, receive view shown: CPU (% of a core)"][who].push_back(idle.percentSinceLast());
        }
        const std::vector<qint64> written = measureRates(launch, options, results, who, oneCore);
        if (!oneCore) {
            measureBurst(launch, results, who);
            if (who == Who::Program) {
                checkProgramList(launch, options, results, written);
            } else if (!options.shots.isEmpty()) {
                // The peers are checked by eye: the screen after the burst.
                const QString shot =
                    QStringLiteral("%1/%2-round%3.png").arg(options.shots, Contenders.at(who).name).arg(round + 1);
                QProcess::execute("import", {"-window", "root", shot});
            }
        }
        if (!launch.port().isOpenedByPeer()) {
            std::fprintf(stderr, "%s gave its port up during the run\n", qPrintable(Contenders.at(who).name));
            return false;
        }
    }
    return true;
}

// Start-up to the main window mapped, and the peak resident memory once it shows.
bool measureStartups(const Options &options, MapWatch &maps, Results &results)
{
    std::vector<Who> starters {Who::Program, Who::EmptyWindow};
    if (!options.quick)
        starters.insert(starters.end(), {Who::CuteCom, Who::GTKTerm});
    // One start of each first, so that none pays alone for loading its libraries from disk.
    for (int run = -1; run < options.starts; ++run) {
        for (const Who who : starters) {
            maps.reset();
            Launch launch(who, false, false);
            const std::optional<qint64> mapped = maps.waitMapped(20'000);
            if (launch.pid() <= 0 || !mapped) {
                std::fprintf(stderr, "%s did not map a window\n", qPrintable(Contenders.at(who).name));
                return false;
            }
            // What it takes once shown, its first paints done.
            QThread::msleep(1000);
            const long peakKb = peakRssKb(launch.pid());
            if (run < 0)
                continue;
            const double startupMs = double(*mapped - launch.spawnedNs()) / 1e6;
            results["start-up to the main window mapped (ms)"][who].push_back(startupMs);
            results["peak resident memory, started (MB)"][who].push_back(double(peakKb) / 1024.0);
        }
    }
    return true;
}

QString cell(const std::map<Who, Figure> &figures, Who who, int decimals)
{
    if (!figures.count(who))
        return "-";
    const Figure &values = figures.at(who);
    const QString middle = QString::number(median(values), 'f', decimals);
    if (values.size() == 1)
        return middle;
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 (%2-%3)").arg(middle, QString::number(*least, 'f', decimals),
                                             QString::number(*greatest, 'f', decimals));
}

// A row of the table and its goal: at or below the best peer (and, for idle, below a limit), or
// every round at or below a limit, or the burst's last code shown.
struct Row
{
    QString key;
    int decimals;
    enum class Goal { BestPeer, BestPeerAndIdle, EveryRoundAtMost, Shown } goal;
    double limit = 0;
};

// Prints the rows; false when a goal does not hold.
bool printTable(const Results &results, const Options &options)
{
    const QString startup = "start-up to the main window mapped (ms)";
    const QString memory = "peak resident memory, started (MB)";
    const std::vector<Row> rows {
        {"80 codes/s, two cores: CPU (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, two cores: X server CPU beside it (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, two cores: program + X server (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, two cores: greatest 5 s window / median", 2, Row::Goal::EveryRoundAtMost, SteadyGoalRatio},
        {latencyRow(options), 2, Row::Goal::EveryRoundAtMost, LatencyGoalMs},
        {"80 codes/s, one core: CPU (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, one core: X server CPU beside it (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, one core: program + X server (% of a core)", 2, Row::Goal::BestPeer},
        {"2 codes/s, two cores: CPU (% of a core)", 3, Row::Goal::BestPeer},
        {"2 codes/s, two cores: X server CPU beside it (% of a core)", 3, Row::Goal::BestPeer},
        {"2 codes/s, one core: CPU (% of a core)", 3, Row::Goal::BestPeer},
        {"burst of 20,000 codes: s until idle", 2, Row::Goal::BestPeer},
        {"burst of 20,000 codes: CPU s", 2, Row::Goal::BestPeer},
        {"burst of 20,000 codes: last code shown", 0, Row::Goal::Shown},
        {startup, 0, Row::Goal::BestPeer},
        {memory, 1, Row::Goal::BestPeer},
        {"idle, port open, receive view shown: CPU (% of a core)", 3, Row::Goal::BestPeerAndIdle, IdleGoalPercent},
    };
    bool allHold = true;
    for (const Row &row : rows) {
        const auto found = results.find(row.key);
        if (found == results.end() || !found->second.count(Who::Program))
            continue;
        const std::map<Who, Figure> &figures = found->second;
        const Figure &ours = figures.at(Who::Program);
        const double middle = median(ours);
        std::optional<double> bestPeer;
        for (const Who peer : {Who::CuteCom, Who::GTKTerm}) {
            if (figures.count(peer))
                bestPeer = std::min(bestPeer.value_or(1e300), median(figures.at(peer)));
        }
        const auto [least, greatest] = std::minmax_element(ours.begin(), ours.end());
        // Without a peer to compare with, a peer goal is not judged.
        const bool judged = bestPeer || row.goal != Row::Goal::BestPeer;
        QString goal = "<= best peer";
        bool held = !bestPeer || middle <= *bestPeer;
        if (row.goal == Row::Goal::BestPeerAndIdle) {
            goal += QStringLiteral(", < %1").arg(row.limit);
            held = held && middle < row.limit;
        } else if (row.goal == Row::Goal::EveryRoundAtMost) {
            goal = QStringLiteral("<= %1").arg(row.limit);
            held = *greatest <= row.limit;
        } else if (row.goal == Row::Goal::Shown) {
            goal = "shown";
            held = *least == 1;
        }
        allHold = allHold && held;
        QString program = cell(figures, Who::Program, row.decimals);
        QString cutecom = cell(figures, Who::CuteCom, row.decimals);
        QString gtkterm = cell(figures, Who::GTKTerm, row.decimals);
        if (row.goal == Row::Goal::Shown) {
            program = held ? "yes" : "NO";
            if (!options.quick)
                cutecom = gtkterm = "see screenshots";
        }
        const QString ratio = bestPeer && *bestPeer > 0 ? QString::number(middle / *bestPeer, 'f', 2) : "-";
        const QString holds = !judged ? "-" : held ? "yes" : "NO";
        const QStringList cells {row.key, program, cutecom, gtkterm, ratio, goal, holds};
        std::printf("%s\n", qPrintable(cells.join(u'\t')));
        // The empty Qt window beside start-up and memory, as a reference without a goal.
        if (row.key == startup || row.key == memory)
            std::printf("%s, empty Qt window for reference\t%s\t-\t-\t-\t-\t-\n", qPrintable(row.key),
                        qPrintable(cell(figures, Who::EmptyWindow, row.decimals)));
    }
    std::fflush(stdout);
    return allHold;
}

// The options; ends the process with the usage when they make no sense.
Options parse(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("The program beside CuteCom and GTKTerm on the X server named by DISPLAY.");
    parser.addHelpOption();
    parser.addOptions({
        {"xserver-pid", "The X server, whose CPU is counted beside each program's.", "PID"},
        {"quick", "The program alone, without the peers."},
        {"rounds", "Rounds of every program.", "N", "3"},
        {"seconds", "Length of each stream, in 5 s windows.", "S", "20"},
        {"starts", "Starts of every program for start-up and memory.", "N", "9"},
        {"shots", "Folder for screenshots of the peers after each burst.", "DIR"},
    });
    parser.process(app);
    const Options options {parser.value("xserver-pid").toLongLong(), parser.value("shots"), parser.isSet("quick"),
                           parser.value("rounds").toInt(), parser.value("seconds").toInt(),
                           parser.value("starts").toInt()};
    if (options.xserver <= 0 || options.rounds < 1 || options.seconds < WindowSeconds || options.starts < 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        std::exit(2);
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app);
    MapWatch maps;
    if (cpuNs(options.xserver) < 0) {
        std::fprintf(stderr, "no X server to measure (--xserver-pid)\n");
        return 2;
    }
    if (!options.shots.isEmpty())
        QDir().mkpath(options.shots);
    Results results;
    if (!measureStartups(options, maps, results))
        return 2;
    std::vector<Who> contenders {Who::Program};
    if (!options.quick)
        contenders = {Who::Program, Who::CuteCom, Who::GTKTerm};
    for (int round = 0; round < options.rounds; ++round) {
        // A rotating order: nobody always runs first or after the same neighbour.
        if (round > 0)
            std::rotate(contenders.begin(), contenders.begin() + 1, contenders.end());
        for (const Who who : contenders) {
            std::fprintf(stderr, "round %d: %s\n", round + 1, qPrintable(Contenders.at(who).name));
            if (!runRound(who, options, maps, results, round))
                return 2;
        }
    }
    return printTable(results, options) ? 0 : 1;
}
