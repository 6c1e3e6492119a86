#pragma once

#include "Command.h"

// "varnoxctl export": the known settings of the scanner on a port, written as a profile.
class ExportCommand : public Command
{
public:
    ExportCommand();
    int run() const override;

protected:
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;
};
