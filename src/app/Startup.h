#pragma once

#include "PortEnumerator.h"

#include <QString>

#include <memory>

class RIC;

// The start shared by main() and the benchmarks, once the QApplication exists: name and icon, the
// main window listing the ports of deviceDir, centred and shown. Quit ends the event loop.
std::unique_ptr<RIC> startProgram(const QString &deviceDir = PortEnumerator::defaultDeviceDir());

// The installed program's own: SIGTERM, SIGINT and SIGHUP end it as Quit does (RIC::quitOnSignal).
void endOnTerminationSignals(RIC &window);
