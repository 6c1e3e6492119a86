#pragma once

#include "Command.h"
#include "SettingCommands.h"

#include <span>

// The commands that set something (send, prefix, suffix, min-length, cut, restore): each is a row
// of one table, its words turned into a setting as a profile's line is, and sent as one send.
class SettingCommand : public Command
{
public:
    // In the order the program's help lists them.
    static std::span<const Words> rows();

    using Command::Command;
    int run() const override;

protected:
    void addOptions(QCommandLineParser &parser) const override;
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    std::optional<Setting> m_setting;
};
