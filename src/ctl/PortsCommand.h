#pragma once

#include "Command.h"

// "varnoxctl ports": the ports a scanner can be reached on, as text or JSON.
class PortsCommand : public Command
{
public:
    PortsCommand();
    int run() const override;

protected:
    void addOptions(QCommandLineParser &parser) const override;
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    bool m_json = false;
};
