#pragma once

#include "Command.h"

// "varnoxctl apply": a profile's settings sent to the scanner on a port, the whole file checked
// first.
class ApplyCommand : public Command
{
public:
    ApplyCommand();
    int run() const override;

protected:
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    QString m_profilePath;
};
