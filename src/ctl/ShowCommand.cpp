/*
 * Reports the settings this computer has sent on one port, as compact JSON or as text lines.
 * readArguments stores which form was asked for, and run relies on that flag. run gets the
 * settings folded from the record, or returns the status of a failed lookup. Both forms carry the
 * same note on where the values come from, and the outcome of the write decides the exit status.
 */
#include "ShowCommand.h"

#include "ExitStatus.h"
#include "Output.h"
#include "RecordReading.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr char NotReadNote[] = "sent by this computer, not read from the scanner";

template <typename T>
QJsonObject knownJson(const KnownValue<T> &known, auto value)
{
    using State = typename KnownValue<T>::State;
    // The keys depend on the state: a known setting has state, sent and value, an unknown one
    // state and sent, and one not sent only state. A reader of the JSON must test state before it
    // looks for the others.
    QJsonObject object{{QStringLiteral("state"), known.state == State::Known     ? QStringLiteral("known")
                                                 : known.state == State::Unknown ? QStringLiteral("unknown")
                                                                                 : QStringLiteral("not sent")}};
    if (known.state != State::NotSent)
        object.insert(QStringLiteral("sent"), utc(known.at));
    if (known.isKnown())
        object.insert(QStringLiteral("value"), value(known.value));
    return object;
}

QJsonObject settingsJson(const QString &port, const KnownSettings &settings)
{
    // Latin-1 turns each byte into the character of the same number, so control bytes and bytes
    // above 0x7F survive; 0x0D becomes U+000D.
    const auto bytes = [](const QByteArray &value) { return QJsonValue(QString::fromLatin1(value)); };
    const auto number = [](int value) { return QJsonValue(value); };
    QJsonObject lengths;
    // The index pairs a name with its length, so minimumLength must keep the order of
    // SymbologyCodeTable.
    for (size_t i = 0; i < SymbologyCodeTable.size(); ++i)
        lengths.insert(QLatin1String(SymbologyCodeTable[i].name), knownJson(settings.minimumLength[i], number));
    QJsonArray also;
    for (const KnownSettings::AlsoSent &sent : settings.alsoSent)
        also.append(QJsonObject{{QStringLiteral("command"), QString::fromLatin1(sent.command)},
                                {QStringLiteral("sent"), utc(sent.at)}});
    // The lastSend key is present even when nothing was sent; its value is then null.
    return {{QStringLiteral("port"), port},
            {QStringLiteral("note"), QLatin1String(NotReadNote)},
            {QStringLiteral("lastSend"), settings.lastSend.isValid() ? QJsonValue(utc(settings.lastSend)) : QJsonValue()},
            {QStringLiteral("prefix"), knownJson(settings.prefix, bytes)},
            {QStringLiteral("suffix"), knownJson(settings.suffix, bytes)},
            {QStringLiteral("cutFront"), knownJson(settings.cutFront, number)},
            {QStringLiteral("cutBack"), knownJson(settings.cutBack, number)},
            {QStringLiteral("minimumLength"), lengths},
            {QStringLiteral("alsoSent"), also}};
}

} // namespace

ShowCommand::ShowCommand()
    : Command({"show", "show what this computer sent", "",
               "Shows what the scanner on the port holds as far as this computer sent it: "
               "prefix, suffix, cut, minimum lengths, each with when it was sent, and the "
               "commands the record does not read as a setting. Folded from the record of "
               "sends, not read from the scanner, which cannot be asked.",
               true, "[--json]"})
{
}

void ShowCommand::addOptions(QCommandLineParser &parser) const
{
    parser.addOption(recordJsonOption());
}

std::optional<QString> ShowCommand::readArguments(const QCommandLineParser &parser)
{
    m_json = parser.isSet(recordJsonOption());
    return noArguments(parser);
}

int ShowCommand::run() const
{
    int status = ExitStatus::Ok;
    const std::optional<KnownSettings> settings = knownSettingsOf(port(), status);
    if (!settings)
        return status;
    if (m_json)
        return writeStatus(Output::line(QJsonDocument(settingsJson(port(), *settings)).toJson(QJsonDocument::Compact)));
    QStringList lines{QStringLiteral("%1: %2").arg(port(), QLatin1String(NotReadNote))};
    // An empty record is no failure: the text says so and the status still comes from the write.
    if (!settings->lastSend.isValid())
        lines << QStringLiteral("nothing was sent to it from this computer");
    else
        lines << describeKnownSettings(*settings);
    return writeStatus(Output::text((lines.join(u'\n') + u'\n').toUtf8()));
}
