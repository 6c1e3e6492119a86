#pragma once

#include <QtGlobal>

// CPU time this process has used so far (user and system, from the kernel's accounting), in
// milliseconds. Tests use differences of it to show that a waiting program does not spin.
qint64 processCpuMs();
