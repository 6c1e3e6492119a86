/*
 * Parses the command line, then runs the command found, unless parsing already settled an exit
 * status: then its error and output are printed and that status returned.
 */
#include "CommandParsers.h"
#include "Output.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Invocation invocation = parseInvocation(QCoreApplication::arguments());
    if (invocation.exitStatus) {
        std::fputs(invocation.error.toLocal8Bit().constData(), stderr);
        if (!invocation.output.isEmpty() && !Output::text(invocation.output.toLocal8Bit()))
            return Output::writeFailure();
        return *invocation.exitStatus;
    }
    return invocation.command->run();
}
