/*
 * Prints the recorded sends to standard output, as tab-separated text or as one JSON array. The
 * options are read into members first; run() then selects by them the sends to one device, those
 * with one serial number, or the whole record. The list is built whole in memory and written in
 * one go, after the record's error has been checked, so a record that cannot be read gives a
 * message and no partial list.
 */
#include "HistoryCommand.h"

#include "ExitStatus.h"
#include "Output.h"
#include "RecordReading.h"
#include "SendRecord.h"
#include "SettingCommands.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QCommandLineOption PortOption(QStringLiteral("port"),
                                    QStringLiteral("The sends to the scanner on this port "
                                                   "(known by its USB identity where it "
                                                   "has one)."),
                                    QStringLiteral("NAME"));
const QCommandLineOption SerialOption(QStringLiteral("serial"),
                                      QStringLiteral("The sends to scanners with this USB serial "
                                                     "number, on any port."),
                                      QStringLiteral("S"));

// A default QJsonValue is null, so an absent text becomes null, while a text that is present but
// empty stays an empty string.
QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

QByteArray sendsAsJson(const QList<RecordedSend> &sends)
{
    QJsonArray array;
    for (const RecordedSend &send : sends) {
        QJsonArray commands;
        // A command without a value keeps its place as null, so the array has one entry for each
        // command of the send. Latin-1 turns each byte into one character (0xE9 into U+00E9), so
        // no byte is dropped or merged.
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
    // Compact JSON has no line end of its own, so one is added. Without sends the output is an
    // empty array and a line end, still valid JSON.
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

// One line a send with five columns, the commands last. Without sends the result is empty, with no
// heading or notice in its place.
QByteArray sendsAsText(const QList<RecordedSend> &sends)
{
    QByteArray out;
    for (const RecordedSend &send : sends) {
        out += QStringList{utc(send.at), send.frontEnd, send.device.name, outcomeText(send),
                           readableCommands(send.commands)}
                   .join(u'\t')
                   .toUtf8()
               + '\n';
    }
    return out;
}

} // namespace

HistoryCommand::HistoryCommand()
    : Command({"history", "list the recorded sends", "",
               "Lists the sends recorded for a scanner, oldest first: when (UTC), which "
               "front end, the port, the outcome and the commands. Without --port or "
               "--serial, every send recorded.",
               false, "[--port NAME | --serial S] [--json]"})
{
}

void HistoryCommand::addOptions(QCommandLineParser &parser) const
{
    parser.addOptions({PortOption, SerialOption, recordJsonOption()});
}

std::optional<QString> HistoryCommand::readArguments(const QCommandLineParser &parser)
{
    if (std::optional<QString> refusal = noArguments(parser))
        return refusal;
    m_json = parser.isSet(recordJsonOption());
    m_port = parser.value(PortOption);
    m_serial = parser.value(SerialOption);
    // Being non-empty, not being set, makes an option count, here and in run(): an empty --port
    // beside --serial S passes and selects by S.
    if (!m_port.isEmpty() && !m_serial.isEmpty())
        return QStringLiteral("give --port or --serial, not both");
    return std::nullopt;
}

int HistoryCommand::run() const
{
    SendRecord record;
    // readArguments() has refused two non-empty values, so the order of these tests decides
    // nothing. With both empty, the whole record is taken.
    const SendRecord::Sends sends = !m_port.isEmpty()     ? record.sendsTo(deviceOfPort(m_port))
                                    : !m_serial.isEmpty() ? record.sendsWithSerial(m_serial)
                                                          : record.allSends();
    // A notice does not end the command: it goes to standard error, apart from the results, and
    // the error check below alone decides whether the list follows.
    if (const QString notice = record.takeNotice(); !notice.isEmpty())
        Output::message(notice);
    if (!sends.error.isEmpty()) {
        Output::message(QStringLiteral("cannot read the record of sends %1: %2").arg(record.path(), sends.error));
        return ExitStatus::NoInput;
    }
    return writeStatus(Output::text(m_json ? sendsAsJson(sends.sends) : sendsAsText(sends.sends)));
}
