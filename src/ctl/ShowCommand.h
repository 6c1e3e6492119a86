#pragma once

#include "Command.h"

// "varnoxctl show": what the scanner on a port holds as far as this computer sent it.
class ShowCommand : public Command
{
public:
    ShowCommand();
    int run() const override;

protected:
    void addOptions(QCommandLineParser &parser) const override;
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    bool m_json = false;
};
