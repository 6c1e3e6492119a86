#pragma once

#include "CommandParsers.h"

// The commands that read the record of sends; none touches a port.
int runShow(const Invocation &invocation);
int runHistory(const Invocation &invocation);
int runExport(const Invocation &invocation);
