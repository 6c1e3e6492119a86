/*
 * Carries signals to the event loop through a socket pair kept at file scope, since a plain
 * handler is given only the signal number; a second live instance would overwrite the first one's
 * descriptors.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

void writeSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    // Nothing else may be done in a handler; a full socket only loses a repeated signal.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

const int HandledSignals[] = {SIGINT, SIGTERM};

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    // On failure no handler is installed, so both signals keep their existing action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : HandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Handlers go first, so no late signal writes to a descriptor already closed or reused.
    for (const int signalNumber : HandledSignals)
        ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    for (int &fd : signalSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::readSignal()
{
    char byte = 0;
    // Drains the queued bytes; the non-blocking read fails once the socket is empty, which ends
    // the loop.
    while (::read(signalSockets[1], &byte, 1) == 1)
        emit received(int(byte));
}
