// vscan: a virtual barcode scanner on a virtual serial port (see vscan --help).
#include "Options.h"
#include "VirtualScanner.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// Ctrl-C, SIGTERM and a closed terminal end the event loop instead of the process, so the link is
// removed on the way out; SIGUSR1 and SIGUSR2 pull the cable and plug it back in.
bool catchStopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        ::sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const ParsedCommandLine parsed = parseCommandLine(app.arguments());
    if (!parsed.run) {
        out << parsed.output;
        err << parsed.error;
        return parsed.exitCode;
    }
    if (!catchStopSignals()) {
        err << "vscan: cannot set up its signal handling\n";
        return 1;
    }

    VirtualScanner scanner(parsed.options, out);
    // Queued: the scanner may finish while it starts (a picture that takes it off its
    // interface), before the event loop runs.
    QObject::connect(&scanner, &VirtualScanner::finished, &app,
                     [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    QString error;
    if (!scanner.start(&error)) {
        err << "vscan: " << error << '\n';
        return 1;
    }
    // Its own process id, so a signal reaches this scanner and no other one running.
    const qint64 pid = QCoreApplication::applicationPid();
    out << "vscan process " << pid << ": kill -USR1 " << pid << " pulls the cable, kill -USR2 "
        << pid << " plugs it back in\n";
    out.flush();

    QSocketNotifier stopSignals(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignals, &QSocketNotifier::activated, &app, [&scanner] {
        char number = 0;
        if (::read(signalPipe[0], &number, 1) != 1)
            return;
        if (number == SIGUSR1) {
            scanner.unplug();
            return;
        }
        if (number == SIGUSR2) {
            scanner.plugIn();
            return;
        }
        scanner.stop(QStringLiteral("stopped by %1").arg(QString::fromLocal8Bit(::sigabbrev_np(number))));
        QCoreApplication::exit(0);
    });
    return app.exec();
}
