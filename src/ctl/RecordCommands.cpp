/*
 * Answers from the record of sends: the settings a scanner is known to have been sent, the history
 * of sends, and a profile made from the known settings. runShow and runExport share
 * knownSettingsOf, which finds the device behind the port name, reads its sends and folds them
 * into one state; runHistory prints the sends unfolded. Notices and errors go to Output::message,
 * apart from the results. A record that cannot be read ends in NoInput, and a failed write in
 * IoError unless the reader has gone.
 */
#include "RecordCommands.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortEnumerator.h"
#include "PortNaming.h"
#include "SendRecord.h"
#include "SettingCommands.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Part of both forms of runShow's output, because the values are worked out from sends and no
// scanner is asked for them.
constexpr char NotReadNote[] = "sent by this computer, not read from the scanner";

// The device the port name stands for, as a send to it would have been recorded: by its USB
// identity where the system tells it, else by its name. The port is not opened.
PortIdentity deviceOfPort(const QString &port)
{
    const PortEnumerator ports(deviceDirectory());
    const std::optional<QString> device =
        PortNaming::resolveName(ports.deviceDir(), port, [&ports] { return ports.portNames(); });
    // A name that does not resolve is used as given, so a port that is not there now can still be
    // asked about. Only the last part of a path counts: /dev/ttyACM0 gives ttyACM0.
    return ports.identity(QFileInfo(device.value_or(port)).fileName());
}

// Converted whatever zone the time is held in: 15:03:22.5 at +01:00 becomes 14:03:22.500Z.
QString utc(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// A default QJsonValue is null, so an unknown text keeps its key.
QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

// One setting as an object whose state tells which other keys to expect: a known setting has sent
// and value, an unknown one has sent alone, and one not sent has neither. The value argument is a
// function that turns T into JSON, as some settings are bytes and others numbers.
template <typename T>
QJsonObject knownJson(const KnownValue<T> &known, auto value)
{
    using State = typename KnownValue<T>::State;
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
    // Latin-1 gives each byte the character of the same number, so 0xE9 becomes U+00E9 and can be
    // turned back; as UTF-8, invalid bytes would be lost.
    const auto bytes = [](const QByteArray &value) { return QJsonValue(QString::fromLatin1(value)); };
    const auto number = [](int value) { return QJsonValue(value); };
    QJsonObject lengths;
    // The table and minimumLength share one index, so their orders have to match. A symbology that
    // was not sent is listed too, with that state.
    for (size_t i = 0; i < SymbologyCodeTable.size(); ++i)
        lengths.insert(QLatin1String(SymbologyCodeTable[i].name), knownJson(settings.minimumLength[i], number));
    QJsonArray also;
    for (const KnownSettings::AlsoSent &sent : settings.alsoSent)
        also.append(QJsonObject{{QStringLiteral("command"), QString::fromLatin1(sent.command)},
                                {QStringLiteral("sent"), utc(sent.at)}});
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

// The known settings of the scanner on the port, or the exit status of a record that cannot be
// read.
std::optional<KnownSettings> knownSettingsOf(const QString &port, int &status)
{
    SendRecord record;
    const SendRecord::Sends sends = record.sendsTo(deviceOfPort(port));
    // Asked for after the read, so that a notice raised by the read is not missed. It does not end
    // the command.
    if (const QString notice = record.takeNotice(); !notice.isEmpty())
        Output::message(notice);
    if (!sends.error.isEmpty()) {
        Output::message(QStringLiteral("cannot read the record of sends %1: %2").arg(record.path(), sends.error));
        // Written on this path alone: the callers start with Ok and return status when they get no
        // settings.
        status = ExitStatus::NoInput;
        return std::nullopt;
    }
    // Having no sends is not an error; the empty list is folded like any other.
    QList<FoldedSend> folded;
    for (const RecordedSend &send : sends.sends)
        folded.append(send.folded());
    return foldSends(folded);
}

// A reader that ends early, as head -1 does, has what it wanted, so that counts as success.
// readerGone speaks of the last failed write and is therefore asked only after a failure.
bool written(bool ok)
{
    return ok || Output::readerGone();
}

} // namespace

int runShow(const Invocation &invocation)
{
    int status = ExitStatus::Ok;
    const std::optional<KnownSettings> settings = knownSettingsOf(invocation.port, status);
    if (!settings)
        return status;
    if (invocation.json)
        return written(Output::line(QJsonDocument(settingsJson(invocation.port, *settings)).toJson(QJsonDocument::Compact)))
                   ? ExitStatus::Ok : ExitStatus::IoError;
    QStringList lines{QStringLiteral("%1: %2").arg(invocation.port, QLatin1String(NotReadNote))};
    if (!settings->lastSend.isValid())
        lines << QStringLiteral("nothing was sent to it from this computer");
    else
        lines << describeKnownSettings(*settings);
    return written(Output::text((lines.join(u'\n') + u'\n').toUtf8())) ? ExitStatus::Ok : ExitStatus::IoError;
}

int runHistory(const Invocation &invocation)
{
    SendRecord record;
    // A port wins over a serial number if both are given, and with neither the whole record is
    // listed. The serial number needs no port name to be resolved.
    const SendRecord::Sends sends = !invocation.port.isEmpty() ? record.sendsTo(deviceOfPort(invocation.port))
                                    : !invocation.serial.isEmpty() ? record.sendsWithSerial(invocation.serial)
                                                                   : record.allSends();
    if (const QString notice = record.takeNotice(); !notice.isEmpty())
        Output::message(notice);
    if (!sends.error.isEmpty()) {
        Output::message(QStringLiteral("cannot read the record of sends %1: %2").arg(record.path(), sends.error));
        return ExitStatus::NoInput;
    }
    // Built whole and written once. Without sends it is an empty array and a line end as JSON, and
    // nothing as text.
    QByteArray out;
    if (invocation.json) {
        QJsonArray array;
        for (const RecordedSend &send : sends.sends) {
            QJsonArray commands;
            // A command that has no bytes in the record becomes null, so the others keep their
            // positions.
            for (const std::optional<QByteArray> &command : send.commands)
                commands.append(command ? QJsonValue(QString::fromLatin1(*command)) : QJsonValue());
            array.append(QJsonObject{{QStringLiteral("at"), utc(send.at)},
                                     {QStringLiteral("frontEnd"), send.frontEnd},
                                     {QStringLiteral("port"), send.device.name},
                                     {QStringLiteral("serial"), textOrNull(send.device.serialNumber)},
                                     {QStringLiteral("vid"), textOrNull(send.device.vendorId)},
                                     {QStringLiteral("pid"), textOrNull(send.device.productId)},
                                     {QStringLiteral("usbPath"), send.device.usbPath},
                                     {QStringLiteral("commands"), commands},
                                     {QStringLiteral("outcome"), outcomeText(send)}});
        }
        out = QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
    } else {
        for (const RecordedSend &send : sends.sends) {
            // Tabs separate the columns. The serial number and the USB fields have columns of
            // their own only in the JSON form.
            out += QStringList{utc(send.at), send.frontEnd, send.device.name, outcomeText(send),
                               readableCommands(send.commands)}
                       .join(u'\t')
                       .toUtf8()
                   + '\n';
        }
    }
    return written(Output::text(out)) ? ExitStatus::Ok : ExitStatus::IoError;
}

int runExport(const Invocation &invocation)
{
    int status = ExitStatus::Ok;
    const std::optional<KnownSettings> settings = knownSettingsOf(invocation.port, status);
    if (!settings)
        return status;
    // The profile is written as it is made, without the note runShow adds; messages go to standard
    // error and stay out of a redirected file.
    return written(Output::text(profileFromKnownSettings(*settings))) ? ExitStatus::Ok : ExitStatus::IoError;
}
