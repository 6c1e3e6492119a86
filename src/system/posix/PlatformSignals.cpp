/*
 * Passes caught signals to an event loop through a socket pair: the handler writes the signal's
 * number as one byte at one end, and takeTermination() reads it at the other. The pair is shared
 * by the whole process, so it is made before the handlers go in and closed only after they are
 * out.
 */
#include "PlatformSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};
// [0] is watched by the event loop, [1] written by the handler.
int g_pair[2] = {-1, -1};

extern "C" void writeSignalNumber(int signalNumber)
{
    // The handler can interrupt code that is about to read errno, so write() must not leave its
    // own value there.
    const int saved = errno;
    const char byte = char(signalNumber);
    // Non-blocking: should the pair be full, one number in it is enough.
    [[maybe_unused]] const auto written = ::write(g_pair[1], &byte, 1);
    errno = saved;
}

} // namespace

std::intptr_t startCatchingTerminations()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) {
        g_pair[0] = g_pair[1] = -1;
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    action.sa_flags = SA_RESTART; // a write or fsync under way goes on
    sigemptyset(&action.sa_mask);
    // Holds back the other caught signals while the handler runs for one of them.
    for (const int number : Caught)
        sigaddset(&action.sa_mask, number);
    for (const int number : Caught) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
    return g_pair[0];
}

int takeTermination()
{
    // Takes up to 16 waiting numbers at once and reports the oldest: SIGINT then SIGTERM arrive as
    // 2 and 15, and 2 is returned. An empty pair fails the read and gives 0.
    char numbers[16];
    const auto n = ::read(g_pair[0], numbers, sizeof numbers);
    return n > 0 ? numbers[0] : 0;
}

void stopCatchingTerminations()
{
    if (g_pair[0] < 0)
        return;
    // Only signals that still have this handler are reset, so one left ignored stays ignored.
    for (const int number : Caught) {
        struct sigaction now {};
        if (::sigaction(number, nullptr, &now) == 0 && now.sa_handler == writeSignalNumber)
            ::signal(number, SIG_DFL);
    }
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void endProcessBy(int request)
{
    ::signal(request, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, request);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(request);
    // Reached only if the signal did not end the process; the status is then the one shells use,
    // 143 for SIGTERM (128 + 15).
    std::_Exit(128 + request);
}

const char *terminationName(int request)
{
    switch (request) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return nullptr;
}

} // namespace platform
