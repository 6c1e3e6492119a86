/*
 * Finds the recorded sends of the scanner on a named port and folds them into its known settings,
 * with small helpers for writing results. The port name is first turned into a device identity,
 * and that identity selects the sends.
 */
#include "RecordReading.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortEnumerator.h"
#include "PortNaming.h"
#include "PortPaths.h"
#include "SendRecord.h"

#include <QCommandLineOption>
#include <QFileInfo>

PortIdentity deviceOfPort(const QString &port)
{
    const PortEnumerator ports(deviceDirectory());
    const std::optional<QString> device =
        PortNaming::resolveName(ports.deviceDir(), port, [&ports] { return ports.portNames(); });
    // A name that resolves to no device is used as given. Only the last part of the path counts,
    // so "/dev/ttyACM0" becomes "ttyACM0".
    return ports.identity(QFileInfo(device.value_or(port)).fileName());
}

// status is written only when nothing is returned; on success it keeps the caller's value.
std::optional<KnownSettings> knownSettingsOf(const QString &port, int &status)
{
    SendRecord record;
    const SendRecord::Sends sends = record.sendsTo(deviceOfPort(port));
    if (const QString notice = record.takeNotice(); !notice.isEmpty())
        Output::message(notice);
    if (!sends.error.isEmpty()) {
        Output::message(QStringLiteral("cannot read the record of sends %1: %2").arg(record.path(), sends.error));
        status = ExitStatus::NoInput;
        return std::nullopt;
    }
    QList<FoldedSend> folded;
    for (const RecordedSend &send : sends.sends)
        folded.append(send.folded());
    return foldSends(folded);
}

QString utc(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

int writeStatus(bool written)
{
    return written || Output::readerGone() ? ExitStatus::Ok : ExitStatus::IoError;
}

const QCommandLineOption &recordJsonOption()
{
    static const QCommandLineOption option(QStringLiteral("json"), QStringLiteral("Print JSON instead of text."));
    return option;
}
