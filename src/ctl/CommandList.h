#pragma once

#include "Command.h"

#include <QString>

#include <memory>
#include <vector>

// Every command varnoxctl has, in the order the program's help lists them: the one list that the
// program's help, "help COMMAND" and the dispatcher read.
std::vector<std::unique_ptr<Command>> allCommands();

// The command of that name, ready to parse its words; nothing when there is none.
std::unique_ptr<Command> commandNamed(const QString &name);
