// Side by side: the program and the serial terminals a user would pick instead to read a scanner
// (CuteCom, GTKTerm), on the X server named by DISPLAY, fed the same streams by one writer on a
// real pseudo-terminal:
//   (a) line rate, 80 codes of 12 digits and CR LF a second; (b) a person scanning, 2 a second;
//   (c) a burst of 20,000 codes written as fast as the pseudo-terminal takes them.
// Each program's CPU (all its threads, from the kernel's scheduler accounting) is taken in 5 s
// windows, and the X server's beside it, since a user's machine pays for both. (a) and (b) run on
// both cores and again with the program and the writer held on one core. Programs take turns
// round by round, in a rotating order, so that the machine's drift hits all alike. Start-up is
// the time from spawning to the main window mapped, with the peak resident memory after it.
//
// The peers get a configuration written for the run and the modem-line library preloaded (a
// pseudo-terminal has none, and both give up on a port whose DTR/RTS requests fail). The
// program runs as it is: program_receiving starts it as main() does, connected, "RX Data Com"
// open.
//
//   bench_sidebyside --xserver-pid PID --bin DIR --preload LIB [--quick] [--rounds N]
//                    [--seconds S] [--starts N] [--shots DIR]
// Prints tab-separated rows: figure, program, CuteCom, GTKTerm, ratio to the best peer, goal,
// holds. Exits 1 when a goal does not hold, 2 when a program could not be measured.

#include "PacedWriter.h"
#include "VirtualPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr double LineRate = 80;
constexpr double PersonRate = 2;
constexpr int BurstCodes = 20'000;
constexpr int WindowSeconds = 5;
constexpr int IdleSeconds = 10;
constexpr int HeldCore = 1;
constexpr double IdleGoalPercent = 0.5;
constexpr double SteadyGoalRatio = 2.0;

struct Options
{
    pid_t xserver = 0;
    QString bin;
    QString app;
    QString preload;
    QString shots;
    bool quick = false;
    int rounds = 3;
    int seconds = 20;
    int starts = 9;
};

enum class Who { Program, CuteCom, GTKTerm, EmptyWindow };
const std::array<Who, 3> Contenders {Who::Program, Who::CuteCom, Who::GTKTerm};

const char *nameOf(Who who)
{
    switch (who) {
    case Who::Program: return "program";
    case Who::CuteCom: return "CuteCom";
    case Who::GTKTerm: return "GTKTerm";
    case Who::EmptyWindow: return "empty Qt window";
    }
    return "";
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// CPU time of every thread of a process so far, from the scheduler's own accounting (finer than
// the clock ticks of /proc/PID/stat).
qint64 cpuNs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return -1;
    qint64 total = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (FILE *file = std::fopen((tasks + '/' + entry->d_name + "/schedstat").c_str(), "r")) {
            long long ns = 0;
            if (std::fscanf(file, "%lld", &ns) == 1)
                total += ns;
            std::fclose(file);
        }
    }
    ::closedir(dir);
    return total;
}

long peakRssKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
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
    bool isValid() const { return m_display; }

    // Forgets what was mapped before.
    void reset()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // Waits for a top-level window to be mapped; the monotonic nanoseconds when it was seen.
    std::optional<qint64> waitMapped(int timeoutMs)
    {
        const qint64 deadline = PacedWriter::nowNs() + qint64(timeoutMs) * 1'000'000;
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect) {
                    m_window = event.xmap.window;
                    return PacedWriter::nowNs();
                }
            }
            const qint64 left = deadline - PacedWriter::nowNs();
            if (left <= 0)
                return std::nullopt;
            pollfd ready {ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&ready, 1, int(left / 1'000'000) + 1);
        }
    }

    // The window last seen mapped.
    Window window() const { return m_window; }

private:
    Display *m_display;
    Window m_window = 0;
};

// One start of a program under test, in a home folder of its own with a fresh configuration.
class Launch
{
public:
    // Start as a user starts it; Receive further connected to the port, ready to receive.
    enum class Purpose { Start, Receive };

    Launch(Who who, const Options &options, bool heldOnOneCore, Purpose purpose = Purpose::Receive)
        : m_who(who), m_receiving(who == Who::Program && purpose == Purpose::Receive),
          m_port(m_home.path(), QStringLiteral("ttyB0"))
    {
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        QDir(m_home.path()).mkpath(QStringLiteral(".config"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        std::vector<std::string> args;
        if (heldOnOneCore)
            args = {"taskset", "-c", std::to_string(HeldCore)};
        std::vector<std::string> env;
        for (char **variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0 && text.rfind("LD_PRELOAD=", 0) != 0)
                env.push_back(text);
        }
        const std::string home = m_home.path().toStdString();
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
        env.push_back("NO_AT_BRIDGE=1");
        const std::string link = m_port.linkPath().toStdString();
        switch (who) {
        case Who::Program:
            if (m_receiving)
                args.insert(args.end(), {options.bin.toStdString() + "/program_receiving", home,
                                         m_port.linkName().toStdString()});
            else
                args.push_back(options.app.toStdString());
            break;
        case Who::CuteCom:
            writeCuteComSession();
            args.push_back("cutecom");
            env.push_back("LD_PRELOAD=" + options.preload.toStdString());
            break;
        case Who::GTKTerm:
            writeGtkTermConfiguration();
            args.insert(args.end(), {"gtkterm", "--port", link, "--speed", "9600"});
            env.push_back("LD_PRELOAD=" + options.preload.toStdString());
            break;
        case Who::EmptyWindow:
            args.push_back(options.bin.toStdString() + "/startup_minimal");
            break;
        }
        spawn(args, env);
    }

    ~Launch()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            for (int tries = 0; tries < 100 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++tries)
                sleepMs(20);
            if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }
        // The serial port lock a killed program leaves behind.
        QFile::remove(QStringLiteral("/run/lock/LCK..") + QString(m_port.linkPath()).replace(u'/', u'_'));
        if (m_toProgram >= 0)
            ::close(m_toProgram);
        if (m_fromProgram)
            std::fclose(m_fromProgram);
    }

    pid_t pid() const { return m_pid; }
    VirtualPort &port() { return m_port; }
    qint64 spawnedNs() const { return m_spawned; }

    // Ready to receive: its port open and, for the program, the scan data window shown. CuteCom
    // opens its session's device only on its Open button, at the main window's top left.
    bool waitReady(int timeoutMs, Window mainWindow)
    {
        const qint64 deadline = PacedWriter::nowNs() + qint64(timeoutMs) * 1'000'000;
        if (m_receiving && readLine() != "ready")
            return false;
        if (m_who == Who::CuteCom) {
            sleepMs(500);
            const QString click = QStringLiteral("xdotool mousemove --sync --window %1 50 43 click 1 "
                                                 "mousemove --sync 1270 1010")
                                      .arg(mainWindow);
            if (std::system(qPrintable(click)) != 0)
                return false;
        }
        for (;;) {
            // GTKTerm gives a port up at start when udev does not know it (a pseudo-terminal);
            // it opens it again, without asking udev, on SIGUSR1, but not while it is still
            // starting: asked again until the port stays open for a second.
            if (m_who == Who::GTKTerm)
                ::kill(m_pid, SIGUSR1);
            if (waitOpen(std::min(deadline, PacedWriter::nowNs() + 1'000'000'000))) {
                sleepMs(1000);
                if (m_port.isOpenedByPeer())
                    return true;
            }
            if (PacedWriter::nowNs() > deadline || ::waitpid(m_pid, nullptr, WNOHANG) != 0)
                return false;
        }
    }

    // The program only: the rows its list shows and the last of them.
    std::pair<int, QByteArray> shown()
    {
        if (!m_receiving || ::write(m_toProgram, "shown\n", 6) != 6)
            return {-1, {}};
        const QList<QByteArray> fields = QByteArray::fromStdString(readLine()).split('\t');
        return {fields.value(0).toInt(), fields.value(1)};
    }

private:
    void writeCuteComSession()
    {
        QDir(m_home.path()).mkpath(QStringLiteral(".config/CuteCom"));
        QFile conf(m_home.filePath(QStringLiteral(".config/CuteCom/CuteCom5.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write("[sessions]\n"
                   "1\\BaudRate=9600\n1\\DataBits=8\n1\\Parity=0\n1\\StopBits=1\n1\\FlowControl=0\n"
                   "1\\OpenMode=1\n1\\autoReconnect=true\n1\\name=Default\n1\\Device="
                   + QFile::encodeName(m_port.linkPath()) + "\nsize=1\n");
    }

    bool waitOpen(qint64 deadline)
    {
        while (!m_port.isOpenedByPeer()) {
            if (PacedWriter::nowNs() > deadline || ::waitpid(m_pid, nullptr, WNOHANG) != 0)
                return false;
            sleepMs(20);
        }
        return true;
    }

    // Without one GTKTerm greets a new user with a dialog box. Its defaults, for this port; without
    // the colours it writes black on black.
    void writeGtkTermConfiguration()
    {
        QFile conf(m_home.filePath(QStringLiteral(".config/.gtktermrc")));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write("[default]\nport\t= " + QFile::encodeName(m_port.linkPath())
                   + "\nspeed\t= 9600\nbits\t= 8\nstopbits\t= 1\nparity\t= none\nflow\t= none\n"
                     "wait_delay\t= 0\nwait_char\t= -1\nrs485_rts_time_before_tx\t= 30\n"
                     "rs485_rts_time_after_tx\t= 30\necho\t= False\ncrlfauto\t= False\n"
                     "timestamp\t= False\nfont\t= \"Monospace 12\"\nterm_block_cursor\t= True\n"
                     "term_rows\t= 80\nterm_columns\t= 25\nterm_scrollback\t= 10000\n"
                     "term_visual_bell\t= True\nterm_foreground_red\t= 0.660000\n"
                     "term_foreground_blue\t= 0.660000\nterm_foreground_green\t= 0.660000\n"
                     "term_foreground_alpha\t= 1.000000\nterm_background_red\t= 0.000000\n"
                     "term_background_blue\t= 0.000000\nterm_background_green\t= 0.000000\n"
                     "term_background_alpha\t= 1.000000\n");
    }

    void spawn(const std::vector<std::string> &args, const std::vector<std::string> &env)
    {
        std::vector<char *> argv, envp;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        for (const std::string &variable : env)
            envp.push_back(const_cast<char *>(variable.c_str()));
        envp.push_back(nullptr);

        int in[2] = {-1, -1}, out[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string cwd = m_home.path().toStdString();
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (m_receiving && ::pipe(in) == 0 && ::pipe(out) == 0) {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, in[1]);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        m_spawned = PacedWriter::nowNs();
        if (::posix_spawnp(&m_pid, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (in[0] >= 0) {
            ::close(in[0]);
            ::close(out[1]);
            m_toProgram = in[1];
            m_fromProgram = ::fdopen(out[0], "r");
        }
    }

    std::string readLine()
    {
        char line[256] = {};
        if (!m_fromProgram || !std::fgets(line, sizeof line, m_fromProgram))
            return {};
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    Who m_who;
    bool m_receiving;
    QTemporaryDir m_home;
    VirtualPort m_port;
    pid_t m_pid = -1;
    qint64 m_spawned = 0;
    int m_toProgram = -1;
    FILE *m_fromProgram = nullptr;
};

// A figure taken once per round: every value, the median shown with the least and greatest.
struct Figure
{
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    bool empty() const { return values.empty(); }
    double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double least() const { return *std::min_element(values.begin(), values.end()); }
    double greatest() const { return *std::max_element(values.begin(), values.end()); }
};

// The figures of every contender, by row key.
using Results = std::map<std::string, std::map<Who, Figure>>;

struct CpuShare
{
    double program; // % of a core
    double xserver;
};

// The program's and the X server's CPU over consecutive windows while the writer runs.
std::vector<CpuShare> cpuWindows(pid_t pid, pid_t xserver, int seconds)
{
    std::vector<CpuShare> shares;
    qint64 wall = PacedWriter::nowNs(), cpu = cpuNs(pid), xcpu = cpuNs(xserver);
    for (int done = 0; done + WindowSeconds <= seconds; done += WindowSeconds) {
        sleepMs(WindowSeconds * 1000);
        const qint64 wallNow = PacedWriter::nowNs(), cpuNow = cpuNs(pid), xNow = cpuNs(xserver);
        const double span = double(wallNow - wall);
        shares.push_back({100.0 * double(cpuNow - cpu) / span, 100.0 * double(xNow - xcpu) / span});
        wall = wallNow;
        cpu = cpuNow;
        xcpu = xNow;
    }
    return shares;
}

double medianOf(std::vector<double> values)
{
    Figure figure {std::move(values)};
    return figure.median();
}

// Streams (a) and (b) at their rates; the medians of the windows go into the results.
void measureRates(Launch &launch, const Options &options, Results &results, Who who, bool oneCore)
{
    const std::string cores = oneCore ? "one core" : "two cores";
    const int core = oneCore ? HeldCore : -1;
    const struct
    {
        const char *what;
        double rate;
        int series;
    } streams[] = {{"80 codes/s", LineRate, 1}, {"2 codes/s", PersonRate, 2}};
    for (const auto &stream : streams) {
        PacedWriter writer(launch.port(), benchCodes(stream.series, int(stream.rate * options.seconds)),
                           stream.rate, core);
        const std::vector<CpuShare> shares = cpuWindows(launch.pid(), options.xserver, options.seconds);
        writer.wait();
        std::vector<double> program, xserver, both;
        for (const CpuShare &share : shares) {
            program.push_back(share.program);
            xserver.push_back(share.xserver);
            both.push_back(share.program + share.xserver);
        }
        const std::string key = std::string(stream.what) + ", " + cores;
        results[key + ": CPU (% of a core)"][who].add(medianOf(program));
        results[key + ": X server CPU beside it (% of a core)"][who].add(medianOf(xserver));
        results[key + ": program + X server (% of a core)"][who].add(medianOf(both));
        if (stream.rate == LineRate && !oneCore)
            results[key + ": greatest 5 s window / median"][who].add(
                *std::max_element(program.begin(), program.end()) / medianOf(program));
        sleepMs(1000);
    }
}

// Stream (c): the time until the program is idle again and the CPU it spent.
void measureBurst(Launch &launch, const Options &options, Results &results, Who who, int round)
{
    const qint64 cpuBefore = cpuNs(launch.pid());
    const qint64 start = PacedWriter::nowNs();
    PacedWriter writer(launch.port(), benchCodes(3, BurstCodes), 0);
    // Busy while the last 100 ms took more than 3 ms of CPU (a terminal that reads a flood in
    // small helpings works at a few per cent); idle once everything is written and 1 s has
    // passed without being busy. Sampled every 10 ms.
    std::deque<std::pair<qint64, qint64>> recent {{start, cpuBefore}}; // (wall, CPU)
    qint64 lastBusy = start, lastBusyCpu = cpuBefore;
    while ((!writer.finished() || PacedWriter::nowNs() - lastBusy < 1'000'000'000)
           && PacedWriter::nowNs() - start < 60'000'000'000) {
        sleepMs(10);
        const qint64 wall = PacedWriter::nowNs(), cpu = cpuNs(launch.pid());
        while (recent.size() > 1 && wall - recent[1].first >= 100'000'000)
            recent.pop_front();
        if (cpu - recent.front().second > 3'000'000) {
            lastBusy = wall;
            lastBusyCpu = cpu;
        }
        recent.emplace_back(wall, cpu);
    }
    writer.wait();
    results["burst of 20,000 codes: s until idle"][who].add(double(lastBusy - start) / 1e9);
    results["burst of 20,000 codes: CPU s"][who].add(double(lastBusyCpu - cpuBefore) / 1e9);

    if (who == Who::Program) {
        const auto [rows, last] = launch.shown();
        const int expected = int((LineRate + PersonRate) * options.seconds) + BurstCodes;
        const bool whole = rows == expected && last == benchCode(3, BurstCodes - 1).trimmed();
        results["burst of 20,000 codes: last code shown"][who].add(whole ? 1 : 0);
        if (!whole)
            std::fprintf(stderr, "program shows %d rows, the last %s\n", rows, last.constData());
    } else if (!options.shots.isEmpty()) {
        // The peers are checked by eye: the screen after the burst.
        const QString shot = QStringLiteral("%1/%2-round%3.png").arg(options.shots, QString::fromLatin1(nameOf(who))).arg(round + 1);
        std::system(qPrintable(QStringLiteral("import -window root '%1' 2>/dev/null").arg(shot)));
    }
}

// One round of one contender: a start on two cores for idle, (a), (b) and (c), one held on one
// core for (a) and (b).
bool runRound(Who who, const Options &options, MapWatch &maps, Results &results, int round)
{
    for (const bool oneCore : {false, true}) {
        maps.reset();
        Launch launch(who, options, oneCore);
        if (launch.pid() < 0 || !maps.waitMapped(20'000) || !launch.waitReady(20'000, maps.window())) {
            std::fprintf(stderr, "%s did not start and open its port\n", nameOf(who));
            return false;
        }
        // Fonts, first paints and the first reads are over before anything is counted.
        sleepMs(2000);
        if (!oneCore) {
            const qint64 wall = PacedWriter::nowNs(), cpu = cpuNs(launch.pid());
            sleepMs(IdleSeconds * 1000);
            results["idle, port open, receive view shown: CPU (% of a core)"][who].add(
                100.0 * double(cpuNs(launch.pid()) - cpu) / double(PacedWriter::nowNs() - wall));
        }
        measureRates(launch, options, results, who, oneCore);
        if (!oneCore)
            measureBurst(launch, options, results, who, round);
        if (!launch.port().isOpenedByPeer()) {
            std::fprintf(stderr, "%s gave its port up during the run\n", nameOf(who));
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
            // The program starts as main() starts it, not yet connected; the peers open their port.
            Launch launch(who, options, false, Launch::Purpose::Start);
            const std::optional<qint64> mapped = maps.waitMapped(20'000);
            if (launch.pid() < 0 || !mapped) {
                std::fprintf(stderr, "%s did not map a window\n", nameOf(who));
                return false;
            }
            // What it takes once shown, its first paints done.
            sleepMs(1000);
            const long peakKb = peakRssKb(launch.pid());
            if (run < 0)
                continue;
            results["start-up to the main window mapped (ms)"][who].add(
                double(*mapped - launch.spawnedNs()) / 1e6);
            results["peak resident memory, started (MB)"][who].add(double(peakKb) / 1024.0);
        }
    }
    return true;
}

QString cell(const Results &results, const std::string &key, Who who, int decimals)
{
    const auto row = results.find(key);
    if (row == results.end() || !row->second.count(who))
        return QStringLiteral("-");
    const Figure &figure = row->second.at(who);
    if (figure.values.size() == 1)
        return QString::number(figure.median(), 'f', decimals);
    return QStringLiteral("%1 (%2-%3)").arg(QString::number(figure.median(), 'f', decimals),
                                             QString::number(figure.least(), 'f', decimals),
                                             QString::number(figure.greatest(), 'f', decimals));
}

struct Row
{
    std::string key;
    int decimals;
    enum class Goal { BestPeer, BestPeerAndIdle, Steady, Shown } goal;
};

// Prints the rows; false when a goal does not hold.
bool printTable(const Results &results, const Options &options)
{
    const std::vector<Row> rows {
        {"80 codes/s, two cores: CPU (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, two cores: X server CPU beside it (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, two cores: program + X server (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, two cores: greatest 5 s window / median", 2, Row::Goal::Steady},
        {"80 codes/s, one core: CPU (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, one core: X server CPU beside it (% of a core)", 2, Row::Goal::BestPeer},
        {"80 codes/s, one core: program + X server (% of a core)", 2, Row::Goal::BestPeer},
        {"2 codes/s, two cores: CPU (% of a core)", 3, Row::Goal::BestPeer},
        {"2 codes/s, two cores: X server CPU beside it (% of a core)", 3, Row::Goal::BestPeer},
        {"2 codes/s, one core: CPU (% of a core)", 3, Row::Goal::BestPeer},
        {"burst of 20,000 codes: s until idle", 2, Row::Goal::BestPeer},
        {"burst of 20,000 codes: CPU s", 2, Row::Goal::BestPeer},
        {"burst of 20,000 codes: last code shown", 0, Row::Goal::Shown},
        {"start-up to the main window mapped (ms)", 0, Row::Goal::BestPeer},
        {"peak resident memory, started (MB)", 1, Row::Goal::BestPeer},
        {"idle, port open, receive view shown: CPU (% of a core)", 3, Row::Goal::BestPeerAndIdle},
    };
    bool allHold = true;
    for (const Row &row : rows) {
        const auto found = results.find(row.key);
        if (found == results.end() || !found->second.count(Who::Program))
            continue;
        const double ours = found->second.at(Who::Program).median();
        std::optional<double> bestPeer;
        for (const Who peer : {Who::CuteCom, Who::GTKTerm}) {
            if (found->second.count(peer))
                bestPeer = std::min(bestPeer.value_or(1e300), found->second.at(peer).median());
        }
        QString ratio = QStringLiteral("-"), goal = QStringLiteral("-"), holds = QStringLiteral("-");
        if (bestPeer && *bestPeer > 0)
            ratio = QString::number(ours / *bestPeer, 'f', 2);
        std::optional<bool> held;
        switch (row.goal) {
        case Row::Goal::BestPeer:
            goal = QStringLiteral("<= best peer");
            if (bestPeer)
                held = ours <= *bestPeer;
            break;
        case Row::Goal::BestPeerAndIdle:
            goal = QStringLiteral("<= best peer, < %1").arg(IdleGoalPercent);
            held = ours < IdleGoalPercent && (!bestPeer || ours <= *bestPeer);
            break;
        case Row::Goal::Steady:
            goal = QStringLiteral("<= %1").arg(SteadyGoalRatio);
            held = found->second.at(Who::Program).greatest() <= SteadyGoalRatio;
            break;
        case Row::Goal::Shown:
            goal = QStringLiteral("shown");
            held = found->second.at(Who::Program).least() == 1;
            break;
        }
        if (held) {
            holds = *held ? QStringLiteral("yes") : QStringLiteral("NO");
            allHold = allHold && *held;
        }
        QString program = cell(results, row.key, Who::Program, row.decimals);
        QString cutecom = cell(results, row.key, Who::CuteCom, row.decimals);
        QString gtkterm = cell(results, row.key, Who::GTKTerm, row.decimals);
        if (row.goal == Row::Goal::Shown) {
            program = held.value_or(false) ? QStringLiteral("yes") : QStringLiteral("NO");
            if (!options.quick)
                cutecom = gtkterm = QStringLiteral("see screenshots");
        }
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", row.key.c_str(), qPrintable(program),
                    qPrintable(cutecom), qPrintable(gtkterm), qPrintable(ratio), qPrintable(goal),
                    qPrintable(holds));
        // The empty Qt window beside start-up and memory, as a reference without a goal.
        if (row.key.rfind("start-up", 0) == 0 || row.key.rfind("peak resident", 0) == 0)
            std::printf("%s, empty Qt window for reference\t%s\t-\t-\t-\t-\t-\n", row.key.c_str(),
                        qPrintable(cell(results, row.key, Who::EmptyWindow, row.decimals)));
    }
    std::fflush(stdout);
    return allHold;
}

std::optional<Options> parse(const QStringList &args)
{
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Absolute, since every program starts in a folder of its own.
        const QString value = args.value(i + 1);
        const QString path = QFileInfo(value).absoluteFilePath();
        if (arg == QLatin1String("--quick")) {
            options.quick = true;
            continue;
        }
        if (arg == QLatin1String("--xserver-pid"))
            options.xserver = value.toInt();
        else if (arg == QLatin1String("--bin"))
            options.bin = path;
        else if (arg == QLatin1String("--app"))
            options.app = path;
        else if (arg == QLatin1String("--preload"))
            options.preload = path;
        else if (arg == QLatin1String("--shots"))
            options.shots = path;
        else if (arg == QLatin1String("--rounds"))
            options.rounds = value.toInt();
        else if (arg == QLatin1String("--seconds"))
            options.seconds = value.toInt();
        else if (arg == QLatin1String("--starts"))
            options.starts = value.toInt();
        else
            return std::nullopt;
        ++i;
    }
    if (options.xserver <= 0 || options.bin.isEmpty() || options.app.isEmpty() || options.rounds < 1
        || options.seconds < WindowSeconds || options.starts < 1 || (!options.quick && options.preload.isEmpty()))
        return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "usage: %s --xserver-pid PID --bin DIR --app PROGRAM --preload LIB "
                             "[--quick] [--rounds N] [--seconds S] [--starts N] [--shots DIR]\n", argv[0]);
        return 2;
    }
    MapWatch maps;
    if (!maps.isValid() || cpuNs(options->xserver) < 0) {
        std::fprintf(stderr, "no X server to measure (DISPLAY, --xserver-pid)\n");
        return 2;
    }
    if (!options->shots.isEmpty())
        QDir().mkpath(options->shots);
    Results results;
    if (!measureStartups(*options, maps, results))
        return 2;
    std::vector<Who> contenders {Who::Program};
    if (!options->quick)
        contenders = {Contenders.begin(), Contenders.end()};
    for (int round = 0; round < options->rounds; ++round) {
        // A rotating order: nobody always runs first or after the same neighbour.
        if (round > 0)
            std::rotate(contenders.begin(), contenders.begin() + 1, contenders.end());
        for (const Who who : contenders) {
            std::fprintf(stderr, "round %d: %s\n", round + 1, nameOf(who));
            if (!runRound(who, *options, maps, results, round))
                return 2;
        }
    }
    return printTable(results, *options) ? 0 : 1;
}
