#include "Commands.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortListing.h"
#include "PortOpenMessage.h"
#include "Profile.h"
#include "Provisioner.h"
#include "RecordWriter.h"
#include "ScanLines.h"
#include "ScannerSession.h"
#include "SettingsSender.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {

// Larger than any profile a person writes; more is not read.
constexpr qint64 MaxProfileBytes = 1 << 20;

struct ProfileRead
{
    QList<Setting> settings;
    QList<int> lineNumbers;
    int exitStatus = ExitStatus::Ok;
};

ProfileRead readProfile(const QString &path)
{
    ProfileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Output::message(QStringLiteral("cannot read the profile %1: %2").arg(path, file.errorString()));
        read.exitStatus = ExitStatus::NoInput;
        return read;
    }
    const QByteArray text = file.read(MaxProfileBytes + 1);
    if (text.size() > MaxProfileBytes) {
        Output::message(QStringLiteral("%1: a profile is at most %2 bytes long").arg(path).arg(MaxProfileBytes));
        read.exitStatus = ExitStatus::BadProfile;
        return read;
    }
    const ProfileOrRefusal profile = parseProfile(text);
    if (profile.isRefused()) {
        Output::message(QStringLiteral("%1:%2: %3; nothing was sent")
                            .arg(path)
                            .arg(profile.badLine)
                            .arg(profile.refusal));
        read.exitStatus = ExitStatus::BadProfile;
        return read;
    }
    if (profile.lines.isEmpty()) {
        Output::message(QStringLiteral("%1: the profile sets nothing").arg(path));
        read.exitStatus = ExitStatus::BadProfile;
        return read;
    }
    for (const ProfileLine &line : profile.lines) {
        read.settings.append(line.setting);
        read.lineNumbers.append(line.number);
    }
    return read;
}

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

// Every send of this process goes into the record; a problem with it is told on standard error,
// once for each reason, and changes nothing else.
class RecordOfSends : public RecordWriter
{
public:
    RecordOfSends() : RecordWriter(QStringLiteral("varnoxctl"))
    {
        connect(this, &RecordWriter::problem, this, &Output::message, Qt::DirectConnection);
    }
};

// Connects, sends the settings one after another and reports each on standard output; a
// profile's are named by their line numbers.
int sendSettings(const QString &portName, const QList<Setting> &settings, const QList<int> &lineNumbers)
{
    RecordOfSends record;
    ScannerSession session{PortEnumerator(deviceDirectory())};
    record.follow(session);
    if (const std::optional<PortOpenFailure> failure = session.connectPort(portName)) {
        Output::message(QStringLiteral("Com Port Error: ") + portOpenMessage(*failure));
        return ExitStatus::Unavailable;
    }
    const auto name = [&](qsizetype index) {
        return lineNumbers.isEmpty()
                   ? settings.at(index).text
                   : QStringLiteral("line %1: %2").arg(lineNumbers.at(index)).arg(settings.at(index).text);
    };
    SettingsSender sender(session, settings);
    QObject::connect(&sender, &SettingsSender::settingSent, [&](qsizetype index) {
        Output::line(QStringLiteral("%1: sent %2")
                         .arg(name(index), readableCommands(settings.at(index).commands))
                         .toUtf8());
    });
    QObject::connect(&sender, &SettingsSender::finished,
                     [&](SettingsSender::Outcome outcome, const QString &reason) {
                         if (outcome != SettingsSender::Outcome::Sent)
                             Output::message(QStringLiteral("%1: %2").arg(name(sender.current()), reason));
                         QCoreApplication::exit(exitStatusOf(outcome));
                     });
    // Ending halfway leaves the scanner with part of the settings; say where it stopped.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [&](int) {
        Output::message(QStringLiteral("stopped during %1: the scanner may hold part of it").arg(name(sender.current())));
        QCoreApplication::exit(ExitStatus::IoError);
    });
    // Started from the loop, so a send refused at once still ends it.
    QTimer::singleShot(0, &sender, &SettingsSender::start);
    const int status = QCoreApplication::exec();
    session.disconnectPort();
    return status;
}

} // namespace

int runPorts(const Invocation &invocation)
{
    const QList<ListedPort> ports = listPorts(PortEnumerator(deviceDirectory()));
    const bool written = Output::text(invocation.json ? portsAsJson(ports) : portsAsText(ports));
    return written || Output::readerGone() ? ExitStatus::Ok : ExitStatus::IoError;
}

int runSetting(const Invocation &invocation)
{
    return sendSettings(invocation.port, {*invocation.setting}, {});
}

int runApply(const Invocation &invocation)
{
    const ProfileRead profile = readProfile(invocation.profilePath);
    if (profile.exitStatus != ExitStatus::Ok)
        return profile.exitStatus;
    return sendSettings(invocation.port, profile.settings, profile.lineNumbers);
}

int runListen(const Invocation &invocation)
{
    ScannerSession session{PortEnumerator(deviceDirectory())};
    if (const std::optional<PortOpenFailure> failure = session.connectPort(invocation.port)) {
        Output::message(QStringLiteral("Com Port Error: ") + portOpenMessage(*failure));
        return ExitStatus::Unavailable;
    }
    int printed = 0;
    QObject::connect(&session, &ScannerSession::entriesReceived, [&](const QByteArray &entries) {
        for (const QByteArrayView entry : splitEntries(entries)) {
            if (invocation.count && printed >= *invocation.count)
                return;
            // Without the CR LF that ends every entry.
            if (!Output::line(entry.chopped(2).toByteArray())) {
                if (!Output::readerGone())
                    Output::message(QStringLiteral("cannot write the codes: %1").arg(qt_error_string()));
                QCoreApplication::exit(Output::readerGone() ? ExitStatus::Ok : ExitStatus::IoError);
                return;
            }
            if (invocation.count && ++printed == *invocation.count) {
                QCoreApplication::exit(ExitStatus::Ok);
                return;
            }
        }
    });
    QObject::connect(&session, &ScannerSession::deviceLost, [&] {
        Output::message(QStringLiteral("the port %1 went away").arg(invocation.port));
        QCoreApplication::exit(ExitStatus::Unavailable);
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [] { QCoreApplication::exit(ExitStatus::Ok); });
    session.setReceiving(true);
    const int status = QCoreApplication::exec();
    session.disconnectPort();
    return status;
}

int runProvision(const Invocation &invocation)
{
    const ProfileRead profile = readProfile(invocation.profilePath);
    if (profile.exitStatus != ExitStatus::Ok)
        return profile.exitStatus;
    RecordOfSends record;
    Provisioner provisioner(PortEnumerator(deviceDirectory()), profile.settings);
    provisioner.recordSendsWith(record);
    QObject::connect(&provisioner, &Provisioner::provisioned, [&](const QString &report) {
        Output::line(report.toUtf8());
        if (!invocation.each)
            QCoreApplication::exit(ExitStatus::Ok);
    });
    QObject::connect(&provisioner, &Provisioner::failed,
                     [&](const QString &port, const QString &reason, int exitStatus) {
                         Output::message(QStringLiteral("%1 did not take the profile: %2").arg(port, reason));
                         if (!invocation.each)
                             QCoreApplication::exit(exitStatus);
                     });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [&] {
        if (provisioner.isBusy())
            Output::message(QStringLiteral("stopped while a scanner was being set up: it may hold part of the profile"));
        QCoreApplication::exit(ExitStatus::Ok);
    });
    provisioner.start();
    Output::message(invocation.each ? QStringLiteral("waiting for scanners; Ctrl-C ends")
                                    : QStringLiteral("waiting for a scanner"));
    return QCoreApplication::exec();
}
