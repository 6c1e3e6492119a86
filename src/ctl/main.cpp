#include "CommandParsers.h"
#include "Commands.h"
#include "ExitStatus.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Invocation invocation = parseInvocation(QCoreApplication::arguments());
    if (invocation.exitStatus) {
        std::fputs(invocation.output.toLocal8Bit().constData(), stdout);
        std::fputs(invocation.error.toLocal8Bit().constData(), stderr);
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
    return runSetting(invocation);
}
