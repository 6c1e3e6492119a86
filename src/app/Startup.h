#pragma once

#include "PortEnumerator.h"

#include <QString>

#include <memory>

class RIC;

// Shared by main() and the benchmarks, before the QApplication exists: windows reach an X server
// over the connection, not through memory shared with it. With shared memory Qt waits for the
// server each time it paints over a part the server may still be reading, which the list does with
// every showing of new rows: two round trips, each waking a thread of ours and the server. Over the
// connection a showing is one upload of the new rows and a copy on the server.
void prepareDisplayConnection();

// The start shared by main() and the benchmarks, once the QApplication exists: name and icon, the
// main window listing the ports of deviceDir, centred and shown. Quit ends the event loop.
std::unique_ptr<RIC> startProgram(const QString &deviceDir = PortEnumerator::defaultDeviceDir());

// The installed program's own: SIGTERM, SIGINT and SIGHUP end it as Quit does (RIC::quitOnSignal).
void endOnTerminationSignals(RIC &window);
