/*
 * Holds what the commands share: help texts made from their Words, the common options, and the
 * first step of parsing. A parser goes through setUpParser before helpAsked or parse reads it, and
 * parse takes the port before it hands over to the command's readArguments.
 */
#include "Command.h"

#include <QCommandLineParser>

namespace {

const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Shows this help."));
const QCommandLineOption PortOption(QStringLiteral("port"),
                                    QStringLiteral("The scanner's port: a name that 'varnoxctl "
                                                   "ports' lists, or a device path."),
                                    QStringLiteral("NAME"));

// Words filled into lines of at most width characters.
QString wrapped(const QString &text, qsizetype width = 79)
{
    QString result;
    qsizetype lineLength = 0;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 counts the joining space: after 75 characters a word of 3 still fits in 79, a word
        // of 4 starts a new line. A word longer than width stands unbroken on its own line.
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

} // namespace

QString Command::listing() const
{
    QString usage = name();
    if (m_words.takesPort)
        usage += QStringLiteral(" --port NAME");
    // The first character is tested, so an empty string adds nothing; the pointer itself must not
    // be null.
    if (*m_words.options)
        usage += u' ' + QLatin1String(m_words.options);
    if (*m_words.syntax)
        usage += u' ' + QLatin1String(m_words.syntax);
    // The negative width pads on the right: "apply --port NAME PROFILE" has 25 characters and gets
    // 19 spaces. A usage over 44 is not cut and pushes its summary to the right.
    return QStringLiteral("  %1  %2\n").arg(usage, -44).arg(QLatin1String(m_words.summary));
}

QString Command::help() const
{
    QCommandLineParser parser;
    // The same setup as for real parsing, so the help lists just the options that are accepted.
    setUpParser(parser);
    // Qt's usage line names the program by its path and knows nothing of commands, and it leaves
    // the description unwrapped; both are written here, Qt's option list follows.
    QString text = parser.helpText();
    // The cut keeps the newline before "Options:", which makes the blank line after the
    // description.
    text.remove(0, text.indexOf(QStringLiteral("\nOptions:")));
    QString usage = QStringLiteral("Usage: varnoxctl %1 [options]").arg(name());
    if (*m_words.syntax)
        usage += u' ' + QLatin1String(m_words.syntax);
    return usage + QStringLiteral("\n\n") + wrapped(QString::fromUtf8(m_words.description))
           + QStringLiteral("\n") + text;
}

void Command::setUpParser(QCommandLineParser &parser) const
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(HelpOption);
    if (m_words.takesPort)
        parser.addOption(PortOption);
    addOptions(parser);
}

bool Command::helpAsked(const QCommandLineParser &parser)
{
    return parser.isSet(HelpOption);
}

std::optional<QString> Command::parse(const QCommandLineParser &parser)
{
    if (m_words.takesPort) {
        // An absent option also gives an empty value, so leaving out --port and giving it an empty
        // name are refused alike.
        m_port = parser.value(PortOption);
        if (m_port.isEmpty())
            return QStringLiteral("--port NAME is missing");
    }
    return readArguments(parser);
}

void Command::addOptions(QCommandLineParser &) const {}

std::optional<QString> Command::noArguments(const QCommandLineParser &parser)
{
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(positional.first());
    return std::nullopt;
}
