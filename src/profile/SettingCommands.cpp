/*
 * Turns the words of a setting command into a Setting, the list of decoder commands to send, or
 * into a refusal worded for the user; nothing is sent here. settingFromWords takes bare words,
 * parses their options and passes on to settingFromParser, which resolves the options and calls
 * settingFromArguments. That picks the builder for the command, and each builder checks its
 * arguments before ending in refuse or made. lineChangeRefusal is a separate check on a finished
 * setting, for callers that send all its commands at once.
 */
#include "SettingCommands.h"

#include "CommandEffects.h"
#include "CountEntryText.h"
#include "CutCommands.h"
#include "DecoderPacket.h"
#include "PrefixSuffix.h"
#include "SelectedCommand.h"
#include "Symbologies.h"
#include "TypedCommand.h"

#include <QCommandLineParser>

namespace {

SettingOrRefusal refuse(const QString &reason)
{
    return {std::nullopt, reason};
}

// Each builder ends here when its arguments are good. The text is the command and its arguments
// joined by single blanks, as in "prefix 5A 2D"; quotes are not put back around an argument that
// holds blanks.
SettingOrRefusal made(const QString &command, const QStringList &arguments,
                      QList<std::optional<QByteArray>> commands)
{
    Setting setting;
    setting.text = (QStringList{command} + arguments).join(u' ');
    for (const std::optional<QByteArray> &text : commands) {
        // An entry without text has nothing to classify and counts as ordinary. The two flags add
        // up over the list, so one command that reopens or hands over marks the whole setting.
        const CommandEffect effect = text ? commandEffect(*text) : CommandEffect::Ordinary;
        setting.reopens = setting.reopens || effect == CommandEffect::Reopens;
        setting.handsOver = setting.handsOver || effect == CommandEffect::HandsOver;
    }
    setting.commands = std::move(commands);
    return {std::move(setting), {}};
}

// A count as a count entry field takes it: one or two digits, 1 to 99, completed to two.
std::optional<QByteArray> twoDigitCount(const QString &text)
{
    // The value is read only once the text has passed as a count. "6" comes out as "06", while "0"
    // and "00" are refused.
    if (text.isEmpty() || !isCountEntryText(text) || countEntryValue(text) == 0)
        return std::nullopt;
    return twoDigitText(text).toLatin1();
}

SettingOrRefusal prefixOrSuffix(const QString &command, const QStringList &arguments)
{
    // Any name but prefix gets the suffix payload, so the caller must have checked the name, as
    // settingFromArguments does.
    const QByteArray payload = command == u"prefix" ? PrefixPayload : SuffixPayload;
    // "none" sends the payload with every row empty, as the window does with its boxes cleared.
    if (arguments == QStringList{QStringLiteral("none")})
        return made(command, arguments, prefixSuffixCommands(payload, PrefixSuffixRows{}));
    // The upper limit also keeps the row index in the loop below PrefixSuffixRowCount.
    if (arguments.isEmpty() || arguments.size() > PrefixSuffixRowCount)
        return refuse(QStringLiteral("%1 takes one to %2 character codes, not %3")
                          .arg(command)
                          .arg(PrefixSuffixRowCount)
                          .arg(arguments.size()));
    PrefixSuffixRows rows;
    for (qsizetype row = 0; row < arguments.size(); ++row) {
        const QString &code = arguments.at(row);
        // The window's code box holds two characters; a value of 0 there leaves its row empty,
        // which a script means by leaving the code out.
        const CodeBoxReading reading = readCodeBox(code);
        if (code.size() > 2 || reading.kind != CodeBoxReading::Character)
            return refuse(QStringLiteral("'%1' is not a character code: give two hexadecimal "
                                         "digits from 01 to 7F")
                              .arg(code));
        rows[size_t(row)] = reading.code;
    }
    return made(command, arguments, prefixSuffixCommands(payload, rows));
}

SettingOrRefusal minLength(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return refuse(QStringLiteral("min-length takes a symbology and a length"));
    // The index found is a position in SymbologyCodeTable, so it can be used below without another
    // range check.
    const std::optional<qsizetype> symbology = symbologyIndex(arguments.at(0));
    if (!symbology)
        return refuse(QStringLiteral("'%1' is not a symbology; one of: code39, code128, code93, "
                                     "codabar, itf25, industrial25, matrix25, standard25, msi, "
                                     "plessey")
                          .arg(arguments.at(0)));
    const std::optional<QByteArray> length = twoDigitCount(arguments.at(1));
    if (!length)
        return refuse(QStringLiteral("the minimum length is a number from 1 to 99, not '%1'")
                          .arg(arguments.at(1)));
    // The command is built from the table's code and the completed length, while the setting's
    // text keeps what was typed: "min-length code39 6" stays so, though the length sent is "06".
    return made(QStringLiteral("min-length"), arguments,
                {minLengthCommand(SymbologyCodeTable[size_t(*symbology)], *length)});
}

SettingOrRefusal cut(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return refuse(QStringLiteral("cut takes front or back and a number of digits"));
    // Case is ignored for the comparison only: "Front" is accepted, and both the refusal and the
    // setting's text show it as typed.
    const QString end = arguments.at(0).toLower();
    if (end != u"front" && end != u"back")
        return refuse(QStringLiteral("cut takes front or back, not '%1'").arg(arguments.at(0)));
    const std::optional<QByteArray> count = twoDigitCount(arguments.at(1));
    if (!count)
        return refuse(QStringLiteral("the digits to cut are a number from 1 to 99, not '%1'")
                          .arg(arguments.at(1)));
    QList<std::optional<QByteArray>> commands;
    // Only front and back get this far, so whatever is not front is back. The plain byte arrays
    // are wrapped one by one because made takes optional entries.
    for (const QByteArray &text : cutCommands(end == u"front" ? CutEnd::Front : CutEnd::Back, *count))
        commands.append(text);
    return made(QStringLiteral("cut"), arguments, commands);
}

SettingOrRefusal restore(const QStringList &arguments)
{
    if (!arguments.isEmpty())
        return refuse(QStringLiteral("restore takes no arguments"));
    QList<std::optional<QByteArray>> commands;
    for (const QByteArray &text : restoreCommands())
        commands.append(text);
    return made(QStringLiteral("restore"), arguments, commands);
}

// Each argument becomes one decoder command, in the order given. The first bad one refuses the
// whole setting, so the caller never gets part of a list.
SettingOrRefusal send(const QStringList &arguments, bool confirmed)
{
    if (arguments.isEmpty())
        return refuse(QStringLiteral("send takes one or more decoder commands"));
    QList<std::optional<QByteArray>> commands;
    for (const QString &argument : arguments) {
        // An empty argument is a slip of the shell rather than the empty command.
        if (argument.trimmed().isEmpty())
            return refuse(QStringLiteral("an empty decoder command"));
        const TypedCommand typed = commandFromTypedText(argument);
        if (typed.isRefused())
            return refuse(typed.refusal);
        const QByteArray command = expandCommandNotation(typed.bytes);
        // Measured after the notation is expanded, because the expanded bytes are what goes into
        // the setting.
        if (command.size() > MaxDecoderCommandLength)
            return refuse(tooLongCommandMessage(command.size()));
        // Checked for each command, so a hand-over anywhere in the list needs the confirmation.
        if (!confirmed && handedOverInterface(command))
            return refuse(QStringLiteral("%1 takes the scanner off the serial line: it resets it to "
                                         "the %2 interface, and it can be set up from here again "
                                         "only once it is switched back to the serial (V COM) "
                                         "interface and its port is back. Give --yes to send it "
                                         "all the same.")
                              .arg(QString::fromLatin1(command), *handedOverInterface(command)));
        commands.append(command);
    }
    return made(QStringLiteral("send"), arguments, commands);
}

// Declared once for both addSettingOptions and settingFromParser, so the option added to a parser
// is the same one asked for after parsing.
const QCommandLineOption YesOption(QStringLiteral("yes"),
                                   QStringLiteral("Send 000B0, 000602 or 000601 all the same."));
const QCommandLineOption ClearOption(QStringLiteral("clear"),
                                     QStringLiteral("No characters at all: the same as the one "
                                                    "argument none."));

// Both the name typed and the names in the table go through this before they are compared, so
// "Code-39", "code 39" and "CODE39" all become "code39".
QString squeezedName(QString name)
{
    name = name.toLower();
    name.removeIf([](QChar c) { return c == u' ' || c == u'-' || c == u'_'; });
    return name;
}

} // namespace

// The order here is the order in which settingFromWords lists the commands to the user. A name
// added here also needs a branch in settingFromArguments, or it is accepted as a command and then
// refused as no setting.
const QStringList &settingCommandNames()
{
    static const QStringList names{QStringLiteral("send"),       QStringLiteral("prefix"),
                                   QStringLiteral("suffix"),     QStringLiteral("min-length"),
                                   QStringLiteral("cut"),        QStringLiteral("restore")};
    return names;
}

// The comparison is case-sensitive: "prefix" is a command, "Prefix" is not.
bool isSettingCommand(const QString &name)
{
    return settingCommandNames().contains(name);
}

// The confirmation matters to send alone; the other builders do not receive it.
SettingOrRefusal settingFromArguments(const QString &command, const QStringList &arguments,
                                      bool confirmed)
{
    if (command == u"prefix" || command == u"suffix")
        return prefixOrSuffix(command, arguments);
    if (command == u"min-length")
        return minLength(arguments);
    if (command == u"cut")
        return cut(arguments);
    if (command == u"restore")
        return restore(arguments);
    if (command == u"send")
        return send(arguments, confirmed);
    return refuse(QStringLiteral("'%1' is not a setting").arg(command));
}

std::optional<QString> lineChangeRefusal(const Setting &setting)
{
    // The last command is left out, since nothing follows it: of three commands the first two are
    // checked, and a setting with a single command passes whatever its effect.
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

// Must run before the parser parses. A command gets only its own option, so --yes after cut is an
// unknown option and a parse error.
void addSettingOptions(QCommandLineParser &parser, const QString &command)
{
    if (command == u"send")
        parser.addOption(YesOption);
    else if (command == u"prefix" || command == u"suffix")
        parser.addOption(ClearOption);
}

SettingOrRefusal settingFromParser(const QString &command, const QCommandLineParser &parser)
{
    // The command name is tested before the option because Qt warns when isSet is asked about an
    // option the parser was never given.
    const bool confirmed = command == u"send" && parser.isSet(YesOption);
    if ((command == u"prefix" || command == u"suffix") && parser.isSet(ClearOption)) {
        if (!parser.positionalArguments().isEmpty())
            return refuse(QStringLiteral("--clear takes no character codes"));
        // The option is rewritten as the argument none, so both spellings give the same setting,
        // with the text "prefix none" or "suffix none".
        return settingFromArguments(command, {QStringLiteral("none")}, false);
    }
    return settingFromArguments(command, parser.positionalArguments(), confirmed);
}

SettingOrRefusal settingFromWords(const QStringList &words)
{
    // For an empty list value(0) gives an empty string, which is then refused like any unknown
    // command.
    const QString command = words.value(0);
    if (!isSettingCommand(command))
        return refuse(QStringLiteral("'%1' is not a setting command; one of: %2")
                          .arg(command, settingCommandNames().join(QStringLiteral(", "))));
    QCommandLineParser parser;
    // With this mode "-yes" is read as the option yes instead of the three short options y, e and
    // s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addSettingOptions(parser, command);
    // The parser skips the first word as the program's name, so one is put in place of the
    // command. parse reports an error back, where process would end the program.
    if (!parser.parse(QStringList{QStringLiteral("varnoxctl")} + words.mid(1)))
        return refuse(parser.errorText());
    return settingFromParser(command, parser);
}

std::optional<qsizetype> symbologyIndex(const QString &name)
{
    QString wanted = squeezedName(name);
    // The short form the length window's "MSI_plessey" is known by, as vscan's tag.
    if (wanted == u"msi")
        wanted = QStringLiteral("msiplessey");
    // Returns the first match in table order, or nothing when no name fits.
    for (size_t i = 0; i < SymbologyCodeTable.size(); ++i) {
        if (squeezedName(QString::fromLatin1(SymbologyCodeTable[i].name)) == wanted)
            return qsizetype(i);
    }
    return std::nullopt;
}

QString readableCommands(const QList<std::optional<QByteArray>> &commands)
{
    QStringList texts;
    // Entries without text are left out and leave no gap in the result.
    for (const std::optional<QByteArray> &command : commands) {
        if (!command)
            continue;
        QString text;
        for (const char byte : *command) {
            // Where char is signed, bytes from 0x80 up would be negative and print as wrong
            // numbers without this cast.
            const uchar code = uchar(byte);
            // A blank inside a command is written as a code too, so a plain blank in the result
            // only ever separates commands. For example, the bytes 41 20 0D become "A<20><0D>".
            text += code > 0x20 && code < 0x7F ? QString(QLatin1Char(byte))
                                               : QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
        }
        texts << text;
    }
    return texts.join(u' ');
}
