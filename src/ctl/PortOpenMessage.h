#pragma once

#include "PortClaim.h"

#include <QString>

// Why a port did not open, in the words of "Com Port Error", for a command line: no port list
// here was refreshed, so a missing port points at "varnoxctl ports" instead.
QString portOpenMessage(const PortOpenFailure &failure);
