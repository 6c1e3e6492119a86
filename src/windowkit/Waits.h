#pragma once

// Waits a number of milliseconds while the window stays alive: pending events are processed at
// once (also for 0 ms), then a nested event loop runs until the deadline, measured on a monotonic
// clock. Handlers triggered meanwhile run inside the wait; the wait itself costs no CPU. A wait
// during which the program is asked to end returns at once: the program ends on time.
void WaitMilliseconds(int ms);
