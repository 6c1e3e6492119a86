/*
 * Makes the command objects anew on each call, so nothing is shared between callers and the caller
 * owns what it gets. Looking up a name builds the whole list and keeps one entry.
 */
#include "CommandList.h"

#include "ApplyCommand.h"
#include "ExportCommand.h"
#include "HistoryCommand.h"
#include "ListenCommand.h"
#include "PortsCommand.h"
#include "ProvisionCommand.h"
#include "SettingCommand.h"
#include "ShowCommand.h"

std::vector<std::unique_ptr<Command>> allCommands()
{
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<PortsCommand>());
    // One class serves several commands, one for each row.
    for (const Command::Words &row : SettingCommand::rows())
        commands.push_back(std::make_unique<SettingCommand>(row));
    commands.push_back(std::make_unique<ApplyCommand>());
    commands.push_back(std::make_unique<ListenCommand>());
    commands.push_back(std::make_unique<ProvisionCommand>());
    commands.push_back(std::make_unique<ShowCommand>());
    commands.push_back(std::make_unique<HistoryCommand>());
    commands.push_back(std::make_unique<ExportCommand>());
    return commands;
}

std::unique_ptr<Command> commandNamed(const QString &name)
{
    for (std::unique_ptr<Command> &command : allCommands()) {
        // Moving takes the match out of the temporary list, which then destroys the others.
        if (command->name() == name)
            return std::move(command);
    }
    return nullptr;
}
