#include "SettingsRun.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortOpenMessage.h"
#include "PortPaths.h"
#include "RecordOfSends.h"
#include "ScannerSession.h"
#include "SettingsSender.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

int exitStatusOf(SettingsSender::Outcome outcome)
{
    switch (outcome) {
    case SettingsSender::Outcome::Sent:
        return ExitStatus::Ok;
    case SettingsSender::Outcome::Cut:
        return ExitStatus::IoError;
    case SettingsSender::Outcome::Refused:
    case SettingsSender::Outcome::NotReopened:
        break;
    }
    return ExitStatus::Unavailable;
}

} // namespace

// A result that cannot be written does not stop the send halfway, which would leave the scanner
// with part of it; the run ends with the write error once the send is over.
int sendSettings(const QString &portName, const QList<Setting> &settings, const QStringList &names)
{
    RecordOfSends record;
    ScannerSession session{PortEnumerator(deviceDirectory())};
    record.follow(session);
    if (const std::optional<PortOpenFailure> failure = session.connectPort(portPath(portName))) {
        Output::message(QStringLiteral("cannot open the port: ") + portOpenMessage(*failure));
        return ExitStatus::Unavailable;
    }
    const auto name = [&](qsizetype index) { return names.isEmpty() ? settings.at(index).text : names.at(index); };
    bool resultsLost = false;
    bool sendOver = false;
    SettingsSender sender(session, settings);
    QObject::connect(&sender, &SettingsSender::settingSent, [&](qsizetype index) {
        const QByteArray line =
            QStringLiteral("%1: sent %2").arg(name(index), readableCommands(settings.at(index).commands)).toUtf8();
        if (!resultsLost && !Output::line(line))
            resultsLost = true;
    });
    QObject::connect(&sender, &SettingsSender::finished,
                     [&](SettingsSender::Outcome outcome, const QString &reason) {
                         sendOver = true;
                         if (outcome != SettingsSender::Outcome::Sent)
                             Output::message(QStringLiteral("%1: %2").arg(name(sender.current()), reason));
                         int status = exitStatusOf(outcome);
                         if (resultsLost && status == ExitStatus::Ok)
                             status = Output::writeFailure();
                         // The port and its lock are kept until the line has been quiet as long as
                         // between two sends: a varnoxctl run right after this one then keeps the
                         // scanner's pause as one send would.
                         QTimer::singleShot(session.quietLeftMs(), Qt::PreciseTimer, &session,
                                            [status] { QCoreApplication::exit(status); });
                     });
    // Ending halfway leaves the scanner with part of the settings; say where it stopped.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [&](int signalNumber) {
        if (sendOver) {
            QCoreApplication::exit(ExitStatus::Ok);
            return;
        }
        Output::message(QStringLiteral("stopped by %1 during %2 on %3: the scanner may hold part of it")
                            .arg(TerminationSignals::nameOf(signalNumber), name(sender.current()), portName));
        QCoreApplication::exit(ExitStatus::IoError);
    });
    // Started from the loop, so a send refused at once still ends it.
    QTimer::singleShot(0, &sender, &SettingsSender::start);
    const int status = QCoreApplication::exec();
    session.disconnectPort();
    return status;
}
