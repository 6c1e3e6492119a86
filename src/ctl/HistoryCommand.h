#pragma once

#include "Command.h"

// "varnoxctl history": the recorded sends to a scanner, or all of them, oldest first.
class HistoryCommand : public Command
{
public:
    HistoryCommand();
    int run() const override;

protected:
    void addOptions(QCommandLineParser &parser) const override;
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    QString m_port; // optional here, unlike the other commands' --port
    QString m_serial;
    bool m_json = false;
};
