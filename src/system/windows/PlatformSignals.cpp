#include "PlatformSignals.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <csignal>

namespace platform {
namespace {

// The console's requests under the numbers the POSIX half gives the same requests.
constexpr int Hangup = 1;

HANDLE g_ready = nullptr;
std::atomic<int> g_request {0};

BOOL WINAPI onConsoleRequest(DWORD type)
{
    int request = 0;
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        request = SIGINT;
        break;
    case CTRL_CLOSE_EVENT:
        request = Hangup;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    g_request.compare_exchange_strong(none, request);
    ::SetEvent(g_ready);
    // The system ends the process as soon as this returns from these three; the event loop ends it
    // itself, a second later, within the time the system allows.
    if (request != SIGINT)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

std::intptr_t startCatchingTerminations()
{
    g_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_ready)
        return -1;
    if (!::SetConsoleCtrlHandler(onConsoleRequest, TRUE)) {
        ::CloseHandle(g_ready);
        g_ready = nullptr;
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(g_ready);
}

int takeTermination()
{
    ::ResetEvent(g_ready);
    return g_request.exchange(0);
}

void stopCatchingTerminations()
{
    if (!g_ready)
        return;
    ::SetConsoleCtrlHandler(onConsoleRequest, FALSE);
    ::CloseHandle(g_ready);
    g_ready = nullptr;
}

void endProcessBy(int request)
{
    ::ExitProcess(request == SIGINT ? STATUS_CONTROL_C_EXIT : UINT(128 + request));
}

const char *terminationName(int request)
{
    switch (request) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case Hangup:
        return "SIGHUP";
    }
    return nullptr;
}

} // namespace platform
