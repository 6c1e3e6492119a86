#pragma once

#include "Command.h"

// "varnoxctl provision": a profile applied to each scanner plugged in, one line for each.
class ProvisionCommand : public Command
{
public:
    ProvisionCommand();
    int run() const override;

protected:
    void addOptions(QCommandLineParser &parser) const override;
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    QString m_profilePath;
    bool m_each = false;
    bool m_json = false;
};
