#pragma once

#include "CommandParsers.h"

// Each command run to its end on the event loop; the result is the exit status.
int runPorts(const Invocation &invocation);
int runSetting(const Invocation &invocation);
int runApply(const Invocation &invocation);
int runListen(const Invocation &invocation);
int runProvision(const Invocation &invocation);
