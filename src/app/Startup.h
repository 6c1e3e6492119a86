#pragma once

#include "PortEnumerator.h"

#include <QString>

#include <memory>

class RIC;

// The program's start once the QApplication exists: its name and icon, then the main window
// listing the ports of deviceDir, centred on its screen and shown. Quit ends the event loop.
// main() and the benchmarks start the program through this one routine.
std::unique_ptr<RIC> startProgram(const QString &deviceDir = PortEnumerator::defaultDeviceDir());
