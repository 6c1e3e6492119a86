/*
 * Turns the program's words into an Invocation: either a finished answer with its text and exit
 * status, or a command ready to run. Nothing is run or printed here. Words about the program
 * itself are handled first, then the command is looked up and its remaining words go through a
 * parser that the command has set up.
 */
#include "CommandParsers.h"

#include "CommandList.h"
#include "ExitStatus.h"

#include <QCommandLineParser>

namespace {

Invocation usageError(const QString &command, const QString &message)
{
    Invocation invocation;
    invocation.exitStatus = ExitStatus::Usage;
    const QString help = command.isEmpty() ? QStringLiteral("varnoxctl --help")
                                           : QStringLiteral("varnoxctl %1 --help").arg(command);
    // All three texts go in with one call, so a "%1" inside a message made from the user's words
    // is not replaced in turn. For apply without a profile this gives "varnoxctl apply: give one
    // PROFILE" and the hint "varnoxctl apply --help".
    invocation.error = QStringLiteral("varnoxctl%1: %2\nTry '%3'.\n")
                           .arg(command.isEmpty() ? QString() : u' ' + command, message, help);
    return invocation;
}

Invocation finished(const QString &output)
{
    Invocation invocation;
    invocation.exitStatus = ExitStatus::Ok;
    invocation.output = output;
    return invocation;
}

} // namespace

QString programHelp()
{
    QString text = QStringLiteral(
        "Usage: varnoxctl COMMAND [options] [arguments]\n\n"
        "Sets up and reads barcode scanners on serial ports (9600 bit/s, 8N1) without a display:\n"
        "the same decoder commands, bytes and pauses as the VARNOX Manager windows, from a\n"
        "script or over SSH.\n\nCommands:\n");
    for (const std::unique_ptr<Command> &command : allCommands())
        text += command->listing();
    text += QStringLiteral(
        "\n'varnoxctl help COMMAND' or 'varnoxctl COMMAND --help' tells what a command does and\n"
        "its options; 'varnoxctl --version' prints the version.\n\n"
        "Results go to standard output, messages to standard error. Exit status: 0 done;\n"
        "64 wrong usage or a setting refused; 65 a profile with a bad line; 66 a profile that\n"
        "cannot be read; 69 the port cannot be opened or went away; 74 a send that did not\n"
        "reach the port, or results that could not be written. After a refusal nothing has\n"
        "been sent.\n\n"
        "Every send is recorded in $XDG_DATA_HOME/varnox/record.sqlite (show, history, export\n"
        "read it); it says what this computer sent, not what the scanner holds.\n\n"
        "Environment:\n"
        "  VARNOX_DEVICE_DIR  the folder whose tty links are listed and opened as ports\n"
        "                     (default /dev); tests point it at a folder of their own.\n"
        "  VARNOX_RECORD      the record of sends' file, for tests.\n");
    return text;
}

Invocation parseInvocation(const QStringList &arguments)
{
    // The first argument is the program's own name.
    const QStringList words = arguments.mid(1);
    if (words.isEmpty())
        return usageError({}, QStringLiteral("a command is missing"));
    const QString &first = words.first();
    // Only when it stands alone; with more words it falls through to the lookup of a command by
    // that name.
    if (first == u"--version" && words.size() == 1)
        return finished(QStringLiteral("varnoxctl %1\n").arg(QStringLiteral(VARNOX_VERSION)));
    if (first == u"--help" || first == u"-h" || first == u"help") {
        // The count includes the help word itself: 1 is the program's help, 2 names a command, and
        // more leave command null and end in the usage error below.
        if (words.size() == 1)
            return finished(programHelp());
        // "varnoxctl help COMMAND" is "varnoxctl COMMAND --help".
        const std::unique_ptr<Command> command = words.size() == 2 ? commandNamed(words.at(1)) : nullptr;
        if (!command)
            return usageError({}, words.size() == 2 ? QStringLiteral("'%1' is not a command").arg(words.at(1))
                                                    : QStringLiteral("help takes one COMMAND at most"));
        return finished(command->help());
    }
    std::unique_ptr<Command> command = commandNamed(first);
    if (!command)
        return usageError({}, QStringLiteral("'%1' is not a command").arg(first));

    QCommandLineParser parser;
    command->setUpParser(parser);
    // The parser skips the first entry as the program name, so one is put in place of the command
    // word; without it the first option would be lost. Unlike process, parse returns on an error
    // instead of ending the program, so the error can be reported in the form used here.
    if (!parser.parse(QStringList{QStringLiteral("varnoxctl")} + words.mid(1)))
        return usageError(first, parser.errorText());
    // Asked before the command reads its arguments, so "apply --help" works without --port or a
    // profile.
    if (Command::helpAsked(parser))
        return finished(command->help());
    if (const std::optional<QString> refusal = command->parse(parser))
        return usageError(first, *refusal);
    Invocation invocation;
    // Only this path sets command; help, version and usage errors return without one.
    invocation.command = std::move(command);
    return invocation;
}
