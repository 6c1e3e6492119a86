/*
 * Parses the command line once and hands the result to the one function that runs its command,
 * whose return value becomes the exit status.
 */
#include "CommandParsers.h"
#include "Commands.h"
#include "ExitStatus.h"
#include "RecordCommands.h"
#include "Output.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Invocation invocation = parseInvocation(QCoreApplication::arguments());
    // A status set by parsing ends the run before a command starts; if the output cannot be
    // written, the write failure replaces that status.
    if (invocation.exitStatus) {
        std::fputs(invocation.error.toLocal8Bit().constData(), stderr);
        if (!invocation.output.isEmpty() && !Output::text(invocation.output.toLocal8Bit()))
            return Output::writeFailure();
        return *invocation.exitStatus;
    }
    const QString &command = invocation.command;
    if (command == u"ports")
        return runPorts(invocation);
    if (command == u"apply")
        return runApply(invocation);
    if (command == u"listen")
        return runListen(invocation);
    if (command == u"provision")
        return runProvision(invocation);
    if (command == u"show")
        return runShow(invocation);
    if (command == u"history")
        return runHistory(invocation);
    if (command == u"export")
        return runExport(invocation);
    // A name not matched above lands here, so a new command needs its branch earlier.
    return runSetting(invocation);
}
