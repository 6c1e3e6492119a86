#pragma once

#include "PortClaim.h"

#include <QString>

// Why a port did not open and what to do, for a command line: every sentence varnoxctl says of a
// port that did not open. There is no port list to choose from and no Connect to press, so the
// advice names "varnoxctl ports" and running the command again.
QString portOpenMessage(const PortOpenFailure &failure);
