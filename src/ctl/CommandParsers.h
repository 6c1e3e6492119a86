#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The command line: "varnoxctl COMMAND [options] [arguments]", the command found in the list of
// commands and its words read by its own parser. Nothing here touches a port.
struct Invocation
{
    // Set when the program is to end at once: help on standard output with status 0, or a
    // usage error on standard error with status 64.
    std::optional<int> exitStatus;
    QString output;
    QString error;

    std::unique_ptr<Command> command; // the command to run, its arguments read, otherwise
};

Invocation parseInvocation(const QStringList &arguments);

QString programHelp();
