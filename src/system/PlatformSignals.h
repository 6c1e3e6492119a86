#pragma once

// The requests to end the process from outside (SIGTERM, SIGINT, SIGHUP; on Windows the console's
// Ctrl+C, Ctrl+Break, close, log-off and shut-down), caught so that an event loop can end the
// program its own way. Plain C++, one half per platform.

#include <cstdint>

namespace platform {

// Starts catching them. What it returns becomes ready when one arrives, for the event loop to
// watch: a descriptor to read on POSIX, an event handle on Windows; -1 when they cannot be caught
// (they then end the process as they always do). A request the process was started ignoring
// (nohup) stays ignored. One watch at a time.
std::intptr_t startCatchingTerminations();

// The number of the request that arrived, once made ready; 0 when none did.
int takeTermination();

void stopCatchingTerminations();

// The request's name as people write it: SIGINT, SIGTERM, SIGHUP (on Windows the console's
// requests are counted as those three); nothing for another number.
const char *terminationName(int request);

// Ends the process as the request would have ended it had nothing caught it.
[[noreturn]] void endProcessBy(int request);

} // namespace platform
