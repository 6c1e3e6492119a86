/*
 * Turns the words of a varnoxctl command line into an Invocation, which carries either a command
 * with its checked arguments or a text and an exit status to end with. The table Commands drives
 * it: parseInvocation looks the first word up there, setUpParser gives the parser that command's
 * options, and both help texts are written from the same entries. Errors are returned, not
 * printed, and a setting passes lineChangeRefusal before it is handed back. The port helpers
 * resolve names against a folder taken from the environment.
 */
#include "CommandParsers.h"

#include "ExitStatus.h"
#include "PortEnumerator.h"
#include "CommandEffects.h"
#include "SelectedCommand.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

// One row of the table. Adding a command takes more than a row: its own options go into
// setUpParser, and a command that is not a setting needs its branch in parseInvocation, or it ends
// up in settingFromParser.
struct CommandEntry
{
    // Matched exactly and with case by findCommand and by the comparisons in setUpParser and
    // parseInvocation, so a rename has to reach those too.
    const char *name;
    const char *summary;     // a few words for the program's list of commands
    const char *syntax;      // the arguments, as the usage line shows them
    const char *description; // what --help says first
    // True makes --port required, not just accepted: parseInvocation refuses the command without
    // it. history has false because its --port is optional, provision because it waits for a port
    // that was not there.
    bool takesPort;
    // Display text for programHelp alone; what the parser accepts is set in setUpParser, so the
    // two must be kept in step.
    const char *options = ""; // the options besides --port, as the program's help lists them
};

// In the order the program's help lists them.
const CommandEntry Commands[] = {
    {"ports", "list the ports", "", "Lists the serial ports a scanner can be reached on: the names the program's "
                  "port list offers, one a line, each with its device and, where the system "
                  "knows them, the USB vendor and product id, manufacturer, product and serial "
                  "number (tab-separated, - where unknown).", false, "[--json]"},
    {"send", "send decoder commands", "COMMAND...", "Sends decoder commands in one send: the preamble, then each "
                           "command's frame 200 ms after the packet before it. The catalogue's "
                           "notations 0217@[STX], 0212@\\r, 0213@\\r\\n, 0212@<TAB> and "
                           "0211@[ETX] become their control characters. 000B0, 000602 and "
                           "000601 take the scanner off the serial line and are refused without "
                           "--yes. After 000603 the scanner restarts its line; the command waits "
                           "until the port is back.", true, "[--yes]"},
    {"prefix", "set the prefix", "HEX...|none", "Sets the prefix: one to six characters, each given as a "
                              "two-digit hexadecimal code from 01 to 7F (5A 2D is \"Z-\"), sent "
                              "as the prefix window sends them. none, or --clear, leaves no "
                              "prefix at all.", true, "[--clear]"},
    {"suffix", "set the suffix", "HEX...|none", "Sets the suffix: one to six characters, each given as a "
                              "two-digit hexadecimal code from 01 to 7F (0D is a carriage return), "
                              "sent as the suffix window sends them. none, or --clear, leaves no "
                              "suffix at all.", true, "[--clear]"},
    {"min-length", "set a minimum code length", "SYMBOLOGY N", "Sets the minimum code length N (1 to 99) of a symbology: "
                                  "\"Code 39\", Code128, \"Code 93\", Codabar, ITF-25, "
                                  "Industrial-25, Matrix-25, Standard-25, MSI_plessey, Plessey "
                                  "(case does not count), or the short forms code39, code128, "
                                  "code93, codabar, itf25, industrial25, matrix25, standard25, "
                                  "msi, plessey.", true},
    {"cut", "cut digits from every code", "front|back N", "Cuts N digits (1 to 99) from the front or the back of every code "
                            "the scanner reads.", true},
    {"restore", "send codes whole again", "", "Gives back the complete codes: nothing is cut any more.", true},
    {"apply", "apply a profile to a scanner", "PROFILE", "Applies a profile: a text file of setting commands (send, prefix, suffix, "
                         "min-length, cut, restore), one a "
                         "line, without varnoxctl and --port (prefix 5A 2D, min-length code39 6, "
                         "send 000603); # starts a comment, blank lines are skipped. The whole "
                         "file is checked first: a bad line refuses the file, naming the line, "
                         "and nothing is sent. Each line's send is reported as it is made.", true},
    {"listen", "print the scanned codes", "", "Prints each code the scanner sends, one a line as soon as its carriage "
                   "return arrives, without the carriage return and line feed. Ends after "
                   "--count codes, on Ctrl-C (status 0), or when the port goes away (status "
                   "69).", true, "[--count N]"},
    {"provision", "set up each scanner plugged in", "PROFILE", "Waits for a scanner port that was not there when it started, "
                             "applies the profile to it and prints one line for it, set up or "
                             "not: the date and time, the port (with its USB vendor and product "
                             "id and serial number where known), the settings sent, the seconds "
                             "it took, and \"done\" or \"not done:\" with the setting that did "
                             "not go out and why (also said on standard error). With --each it "
                             "then waits for the next scanner, until Ctrl-C; a scanner that was "
                             "not set up is set up again when it comes back. Stopped while a "
                             "scanner is being set up, it ends with status 74; while waiting, 0.",
     false, "[--each] [--json]"},
    {"show", "show what this computer sent", "", "Shows what the scanner on the port holds as far as this computer sent it: "
                 "prefix, suffix, cut, minimum lengths, each with when it was sent, and the "
                 "commands the record does not read as a setting. Folded from the record of "
                 "sends, not read from the scanner, which cannot be asked.", true, "[--json]"},
    {"history", "list the recorded sends", "", "Lists the sends recorded for a scanner, oldest first: when (UTC), which "
                    "front end, the port, the outcome and the commands. Without --port or "
                    "--serial, every send recorded.", false, "[--port NAME | --serial S] [--json]"},
    {"export", "write the known settings as a profile", "", "Writes the scanner's known settings as a profile to standard output, ready "
                   "for 'varnoxctl apply'; what is not known is said in comments.", true},
};

// Returns a pointer into the static table, valid for the whole run, or null for an unknown name; a
// shortened name such as hist is not found.
const CommandEntry *findCommand(const QString &name)
{
    for (const CommandEntry &entry : Commands) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Shows this help."));
const QCommandLineOption PortOption(QStringLiteral("port"),
                                    QStringLiteral("The scanner's port: a name that 'varnoxctl "
                                                   "ports' lists, or a device path."),
                                    QStringLiteral("NAME"));
// Three options are called json, each with the help text for its own commands. A parser refuses a
// second option of a name it already has, so setUpParser adds at most one of them.
const QCommandLineOption JsonOption(QStringLiteral("json"),
                                    QStringLiteral("Print a JSON array of objects with the keys "
                                                   "name, device, vid, pid, manufacturer, "
                                                   "product, serial (null where unknown)."));
const QCommandLineOption RecordJsonOption(QStringLiteral("json"),
                                          QStringLiteral("Print JSON instead of text."));
const QCommandLineOption SerialOption(QStringLiteral("serial"),
                                      QStringLiteral("The sends to scanners with this USB serial "
                                                     "number, on any port."),
                                      QStringLiteral("S"));
// Shares its name with PortOption, which works because history's takesPort is false and PortOption
// is not added beside it.
const QCommandLineOption HistoryPortOption(QStringLiteral("port"),
                                           QStringLiteral("The sends to the scanner on this port "
                                                          "(known by its USB identity where it "
                                                          "has one)."),
                                           QStringLiteral("NAME"));
const QCommandLineOption ProvisionJsonOption(QStringLiteral("json"),
                                             QStringLiteral("Print each scanner's line as a JSON "
                                                            "object on one line with the keys "
                                                            "time, port, vid, pid, manufacturer, "
                                                            "product, serial, sent, seconds, done, "
                                                            "failed, reason."));
const QCommandLineOption CountOption(QStringLiteral("count"),
                                     QStringLiteral("End after N codes."), QStringLiteral("N"));
const QCommandLineOption EachOption(QStringLiteral("each"),
                                    QStringLiteral("Go on with the next scanner plugged in, until "
                                                   "Ctrl-C."));

void setUpParser(QCommandLineParser &parser, const CommandEntry &entry)
{
    // A word after a single dash is one long option: -json means --json, not the letters j, s, o
    // and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromUtf8(entry.description));
    parser.addOption(HelpOption);
    const QString name = QString::fromLatin1(entry.name);
    if (entry.takesPort)
        parser.addOption(PortOption);
    addSettingOptions(parser, name);
    if (name == u"ports")
        parser.addOption(JsonOption);
    else if (name == u"show")
        parser.addOption(RecordJsonOption);
    else if (name == u"history")
        parser.addOptions({HistoryPortOption, SerialOption, RecordJsonOption});
    else if (name == u"listen")
        parser.addOption(CountOption);
    else if (name == u"provision")
        parser.addOptions({EachOption, ProvisionJsonOption});
}

// Words filled into lines of at most width characters.
QString wrapped(const QString &text, qsizetype width = 79)
{
    QString result;
    qsizetype lineLength = 0;
    // SkipEmptyParts folds runs of blanks into one. Only blanks separate words, so a line break
    // inside the text would be counted as part of a word.
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word. With width 79 and 70 characters on the line, a word
        // of 8 fits (79) and one of 9 starts a new line (80). A word longer than the width is not
        // split, and the test for a non-empty line keeps it from leaving a blank line first.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            result += u'\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            result += u' ';
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

QString commandHelp(const QCommandLineParser &parser, const CommandEntry &entry)
{
    // Qt's usage line names the program by its path and knows nothing of commands, and it leaves
    // the description unwrapped; both are written here, Qt's option list follows.
    QString text = parser.helpText();
    // Cuts up to the line break before the heading and keeps that break, which makes the blank
    // line above Options. The heading is there for each command because setUpParser gives all of
    // them HelpOption.
    text.remove(0, text.indexOf(QStringLiteral("\nOptions:")));
    QString usage = QStringLiteral("Usage: varnoxctl %1 [options]").arg(QLatin1String(entry.name));
    if (*entry.syntax)
        usage += u' ' + QLatin1String(entry.syntax);
    return usage + QStringLiteral("\n\n") + wrapped(QString::fromUtf8(entry.description))
           + QStringLiteral("\n") + text;
}

// Builds the refusal as a value, so each check can return it directly. With an empty command, as
// when the word typed is no command at all, the message and the hint name the program only.
Invocation usageError(const QString &command, const QString &message)
{
    Invocation invocation;
    invocation.command = command;
    invocation.exitStatus = ExitStatus::Usage;
    const QString help = command.isEmpty() ? QStringLiteral("varnoxctl --help")
                                           : QStringLiteral("varnoxctl %1 --help").arg(command);
    // All three texts go in with one arg() call: a %2 that the user typed into message then stays
    // as typed, while chained calls would take it for a placeholder.
    invocation.error = QStringLiteral("varnoxctl%1: %2\nTry '%3'.\n")
                           .arg(command.isEmpty() ? QString() : u' ' + command, message, help);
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
    for (const CommandEntry &entry : Commands) {
        QString usage = QLatin1String(entry.name);
        if (entry.takesPort)
            usage += QStringLiteral(" --port NAME");
        if (*entry.options)
            usage += u' ' + QLatin1String(entry.options);
        if (*entry.syntax)
            usage += u' ' + QLatin1String(entry.syntax);
        // -44 pads the usage on the right to 44 characters so that the summaries line up; the
        // longest, history's, has 43. A longer one would not be cut but would push its summary out
        // of the column.
        text += QStringLiteral("  %1  %2\n").arg(usage, -44).arg(QLatin1String(entry.summary));
    }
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

QString deviceDirectory()
{
    // An unset variable and an empty one both give an empty string and so the default folder. A
    // relative value is resolved against the current directory: ports, read in /tmp/x, becomes
    // /tmp/x/ports.
    const QString dir = qEnvironmentVariable("VARNOX_DEVICE_DIR");
    // Absolute, so that a port path made from it is taken as a path, not read as a name.
    return dir.isEmpty() ? PortEnumerator::defaultDeviceDir() : QDir(dir).absolutePath();
}

// Looks for a command that changes the serial line before the send is over, since what follows it
// would go to a line that is restarting or gone. Returns the words of the refusal, or nothing when
// the order is fine.
std::optional<QString> lineChangeRefusal(const Setting &setting)
{
    // Stops before the last command, which may change the line because nothing follows it. Of A, B
    // and C, only A and B are checked; one command alone passes. Writing i + 1 < size also handles
    // an empty list, where 1 < 0 ends the loop at once.
    for (qsizetype i = 0; i + 1 < setting.commands.size(); ++i) {
        if (!setting.commands.at(i))
            continue;
        const QByteArray command = trimBlanks(*setting.commands.at(i));
        const CommandEffect effect = commandEffect(command);
        if (effect == CommandEffect::Reopens)
            return QStringLiteral("nothing may follow %1 in one send: the scanner restarts its line "
                                  "after it; send what follows separately")
                .arg(QString::fromLatin1(command));
        if (effect == CommandEffect::HandsOver)
            return QStringLiteral("nothing may follow %1 in one send: it takes the scanner off the "
                                  "serial line")
                .arg(QString::fromLatin1(command));
    }
    return std::nullopt;
}

QString portPath(const QString &portName)
{
    // filePath puts the folder before a plain name and returns an absolute path unchanged: with
    // /dev as the folder, ttyUSB0 becomes /dev/ttyUSB0, while /dev/ttyUSB0 stays itself. That is
    // how --port takes both.
    return QDir(deviceDirectory()).filePath(portName);
}

// Checks the command first, then its options, then its arguments; the first failure ends it
// through usageError, so one message is given at a time. finished and usageError set exitStatus,
// while an Invocation still to be carried out leaves it as constructed.
Invocation parseInvocation(const QStringList &arguments)
{
    const QStringList words = arguments.mid(1);
    if (words.isEmpty())
        return usageError({}, QStringLiteral("a command is missing"));
    const QString &first = words.first();
    const auto finished = [](const QString &output) {
        Invocation invocation;
        invocation.exitStatus = ExitStatus::Ok;
        invocation.output = output;
        return invocation;
    };
    // Only when it stands alone; with more words, --version is looked up as a command and refused
    // as unknown.
    if (first == u"--version" && words.size() == 1)
        return finished(QStringLiteral("varnoxctl %1\n").arg(QStringLiteral(VARNOX_VERSION)));
    if (first == u"--help" || first == u"-h" || first == u"help") {
        if (words.size() == 1)
            return finished(programHelp());
        // "varnoxctl help COMMAND" is "varnoxctl COMMAND --help".
        const CommandEntry *entry = words.size() == 2 ? findCommand(words.at(1)) : nullptr;
        if (!entry)
            return usageError({}, words.size() == 2 ? QStringLiteral("'%1' is not a command").arg(words.at(1))
                                                    : QStringLiteral("help takes one COMMAND at most"));
        // This parser does not parse anything; it is set up because its option list is part of the
        // help.
        QCommandLineParser parser;
        setUpParser(parser, *entry);
        return finished(commandHelp(parser, *entry));
    }
    const CommandEntry *entry = findCommand(first);
    if (!entry)
        return usageError({}, QStringLiteral("'%1' is not a command").arg(first));

    Invocation invocation;
    invocation.command = first;
    QCommandLineParser parser;
    setUpParser(parser, *entry);
    // parse() skips the first element as the program's name, so one is put there, and the command
    // word is left out so that it does not turn up among the positional arguments. Unlike
    // process(), parse() reports errors back instead of ending the program.
    if (!parser.parse(QStringList{QStringLiteral("varnoxctl")} + words.mid(1)))
        return usageError(first, parser.errorText());
    // Tested before the port and argument checks, so varnoxctl send --help works without --port.
    // An unknown option beside it is still an error, found by parse() above.
    if (parser.isSet(HelpOption))
        return finished(commandHelp(parser, *entry));
    const QStringList positional = parser.positionalArguments();
    if (entry->takesPort) {
        invocation.port = parser.value(PortOption);
        // value() is empty both when --port is absent and for --port= with nothing after it, so
        // one test covers both.
        if (invocation.port.isEmpty())
            return usageError(first, QStringLiteral("--port NAME is missing"));
    }
    if (invocation.command == u"ports") {
        if (!positional.isEmpty())
            return usageError(first, QStringLiteral("unexpected argument '%1'").arg(positional.first()));
        invocation.json = parser.isSet(JsonOption);
    } else if (invocation.command == u"listen") {
        if (!positional.isEmpty())
            return usageError(first, QStringLiteral("unexpected argument '%1'").arg(positional.first()));
        if (parser.isSet(CountOption)) {
            bool ok = false;
            // ok turns false for text that is no number and for one too large for int: ten and
            // 3000000000 are refused that way, 0 by the test for less than 1.
            const int count = parser.value(CountOption).toInt(&ok);
            if (!ok || count < 1)
                return usageError(first, QStringLiteral("--count takes a number of codes from 1 "
                                                        "on, not '%1'")
                                             .arg(parser.value(CountOption)));
            invocation.count = count;
        }
    } else if (invocation.command == u"show" || invocation.command == u"history"
               || invocation.command == u"export") {
        if (!positional.isEmpty())
            return usageError(first, QStringLiteral("unexpected argument '%1'").arg(positional.first()));
        // export has no json option, and asking a parser about an option it was not given makes Qt
        // print a warning; the first test keeps it from being asked.
        invocation.json = invocation.command != u"export" && parser.isSet(RecordJsonOption);
        if (invocation.command == u"history") {
            invocation.port = parser.value(HistoryPortOption);
            invocation.serial = parser.value(SerialOption);
            // The two could point at different scanners, so one at most is taken. With neither,
            // both fields are empty, which stands for every recorded send.
            if (!invocation.port.isEmpty() && !invocation.serial.isEmpty())
                return usageError(first, QStringLiteral("give --port or --serial, not both"));
        }
    } else if (invocation.command == u"apply" || invocation.command == u"provision") {
        // Catches both none and several. The path is only stored here; the file is not opened.
        if (positional.size() != 1)
            return usageError(first, QStringLiteral("give one PROFILE"));
        invocation.profilePath = positional.first();
        if (invocation.command == u"provision") {
            invocation.each = parser.isSet(EachOption);
            invocation.json = parser.isSet(ProvisionJsonOption);
        }
    } else {
        // What is left is send, prefix, suffix, min-length, cut and restore. The result holds
        // either a setting or the words of a refusal, so the setting may be read only after the
        // test that follows.
        const SettingOrRefusal setting = settingFromParser(first, parser);
        if (!setting.setting)
            return usageError(first, setting.refusal);
        // The order of commands is checked here, while the line is still being parsed, so a bad
        // one ends as a usage error and its setting is not handed back.
        if (const std::optional<QString> refusal = lineChangeRefusal(*setting.setting))
            return usageError(first, *refusal);
        invocation.setting = setting.setting;
    }
    return invocation;
}
