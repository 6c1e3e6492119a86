#pragma once

#include "Command.h"

// "varnoxctl listen": the codes the scanner sends, one a line, until --count codes, Ctrl-C or the
// port going away.
class ListenCommand : public Command
{
public:
    ListenCommand();
    int run() const override;

protected:
    void addOptions(QCommandLineParser &parser) const override;
    std::optional<QString> readArguments(const QCommandLineParser &parser) override;

private:
    std::optional<int> m_count;
};
