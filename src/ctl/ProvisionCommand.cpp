/*
 * Runs provisioning from the command line: the profile is read first, then a Provisioner works
 * inside the Qt event loop while handlers react to its reports, to termination signals and to the
 * loss of the output's reader. A handler that ends the run stops the provisioner and hands the
 * exit status to QCoreApplication::exit, which exec then returns. The handlers hold the locals of
 * run by reference, so they are valid only because run does not return before the loop has ended.
 */
#include "ProvisionCommand.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortPaths.h"
#include "ProfileArgument.h"
#include "Provisioner.h"
#include "ReaderWatch.h"
#include "RecordOfSends.h"
#include "TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>

namespace {

const QCommandLineOption EachOption(QStringLiteral("each"),
                                    QStringLiteral("Go on with the next scanner plugged in, until "
                                                   "Ctrl-C."));
const QCommandLineOption JsonOption(QStringLiteral("json"),
                                    QStringLiteral("Print each scanner's line as a JSON "
                                                   "object on one line with the keys "
                                                   "time, port, vid, pid, manufacturer, "
                                                   "product, serial, sent, seconds, done, "
                                                   "failed, reason."));

} // namespace

ProvisionCommand::ProvisionCommand()
    : Command({"provision", "set up each scanner plugged in", "PROFILE",
               "Waits for a scanner port that was not there when it started, "
               "applies the profile to it and prints one line for it, set up or "
               "not: the date and time, the port (with its USB vendor and product "
               "id and serial number where known), the settings sent, the seconds "
               "it took, and \"done\" or \"not done:\" with the setting that did "
               "not go out and why (also said on standard error). With --each it "
               "then waits for the next scanner, until Ctrl-C; a scanner that was "
               "not set up is set up again when it comes back. Stopped while a "
               "scanner is being set up, it ends with status 74; while waiting, 0.",
               false, "[--each] [--json]"})
{
}

void ProvisionCommand::addOptions(QCommandLineParser &parser) const
{
    parser.addOptions({EachOption, JsonOption});
}

std::optional<QString> ProvisionCommand::readArguments(const QCommandLineParser &parser)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return QStringLiteral("give one PROFILE");
    m_profilePath = positional.first();
    m_each = parser.isSet(EachOption);
    m_json = parser.isSet(JsonOption);
    return std::nullopt;
}

int ProvisionCommand::run() const
{
    const ProfileArgument profile = readProfileArgument(m_profilePath);
    if (profile.exitStatus != ExitStatus::Ok)
        return profile.exitStatus;
    // Locals are destroyed in reverse order, so the record, declared first, outlives the
    // provisioner whose session it follows.
    RecordOfSends record;
    Provisioner provisioner(PortEnumerator(deviceDirectory()), profile.settings, profile.names);
    provisioner.recordSendsWith(record);
    bool stopping = false;
    QObject::connect(&provisioner, &Provisioner::reported, [&](const ProvisionReport &report, int exitStatus) {
        if (!report.isDone())
            Output::message(QStringLiteral("%1 was not set up: %2")
                                .arg(report.identity.name,
                                     report.failedSetting.isEmpty()
                                         ? report.reason
                                         : report.failedSetting + QStringLiteral(": ") + report.reason));
        // The lines are the record of what was set up: once one is lost, no more scanners are.
        if (!Output::line(m_json ? report.asJson() : report.asText())) {
            // exit only asks the loop to end, and after this signal the provisioner may go
            // straight on to its next waiting scanner; stop turns that step into nothing.
            provisioner.stop();
            QCoreApplication::exit(Output::writeFailure());
            return;
        }
        // Without --each the first report ends the run, done or not. With it, a report ends the
        // run only after a termination signal, and the status is then that of this last scanner
        // alone.
        if (stopping || !m_each) {
            provisioner.stop();
            QCoreApplication::exit(exitStatus);
        }
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [&](int signalNumber) {
        if (!provisioner.isBusy()) {
            provisioner.stop();
            QCoreApplication::exit(ExitStatus::Ok);
            return;
        }
        // Set before abandon, which emits reported before it returns: the handler above must
        // already find it true, or the run would go on waiting under --each.
        stopping = true;
        provisioner.abandon(QStringLiteral("stopped by %1: the scanner may hold part of the profile")
                                .arg(TerminationSignals::nameOf(signalNumber)));
    });
    ReaderWatch reader;
    QObject::connect(&reader, &ReaderWatch::readerGone, [&] {
        if (provisioner.isBusy())
            return; // its line, when it fails, ends the run
        provisioner.stop();
        QCoreApplication::exit(Output::writeFailure(EPIPE));
    });
    // The ports already there are noted after the handlers are connected and before the user is
    // told to plug in, so a scanner plugged in after the message counts as new.
    provisioner.start();
    Output::message(m_each ? QStringLiteral("waiting for scanners; Ctrl-C ends")
                           : QStringLiteral("waiting for a scanner"));
    return QCoreApplication::exec();
}
