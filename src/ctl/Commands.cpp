#include "Commands.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortListing.h"
#include "PortOpenMessage.h"
#include "Profile.h"
#include "Provisioner.h"
#include "RecordWriter.h"
#include "ReaderWatch.h"
#include "ScanLines.h"
#include "ScannerSession.h"
#include "SettingsSender.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstdio>

namespace {

// Larger than any profile a person writes; more is not read.
constexpr qint64 MaxProfileBytes = 1 << 20;

struct ProfileRead
{
    QList<Setting> settings;
    QStringList names; // each setting with its line, as reports name it
    int exitStatus = ExitStatus::Ok;
};

// A profile named "-" is read from standard input.
ProfileRead readProfile(const QString &path)
{
    ProfileRead read;
    QFile file;
    const bool fromInput = path == u"-";
    const QString shown = fromInput ? QStringLiteral("standard input") : path;
    const bool opened = fromInput ? file.open(stdin, QIODevice::ReadOnly)
                                  : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        Output::message(QStringLiteral("cannot read the profile %1: %2").arg(shown, file.errorString()));
        read.exitStatus = ExitStatus::NoInput;
        return read;
    }
    QByteArray text;
    // A pipe hands its text over in pieces; read until its end or past the limit.
    while (text.size() <= MaxProfileBytes) {
        const QByteArray piece = file.read(MaxProfileBytes + 1 - text.size());
        if (piece.isEmpty())
            break;
        text += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        Output::message(QStringLiteral("cannot read the profile %1: %2").arg(shown, file.errorString()));
        read.exitStatus = ExitStatus::NoInput;
        return read;
    }
    if (text.size() > MaxProfileBytes) {
        Output::message(QStringLiteral("%1: a profile is at most %2 bytes long").arg(shown).arg(MaxProfileBytes));
        read.exitStatus = ExitStatus::BadProfile;
        return read;
    }
    ProfileOrRefusal profile = parseProfile(text);
    // A line that cannot go out as one send refuses the profile as a bad line does.
    for (qsizetype i = 0; i < profile.lines.size(); ++i) {
        if (const std::optional<QString> refusal = lineChangeRefusal(profile.lines.at(i).setting)) {
            const int number = profile.lines.at(i).number;
            profile = {{}, number, *refusal};
            break;
        }
    }
    if (profile.isRefused()) {
        // A refusal that is a sentence of its own ends with its full stop, not ".;".
        const QString nothingSent = profile.refusal.endsWith(u'.') ? QStringLiteral(" Nothing was sent.")
                                                                   : QStringLiteral("; nothing was sent");
        Output::message(QStringLiteral("%1:%2: %3%4")
                            .arg(shown)
                            .arg(profile.badLine)
                            .arg(profile.refusal, nothingSent));
        read.exitStatus = ExitStatus::BadProfile;
        return read;
    }
    if (profile.lines.isEmpty()) {
        Output::message(QStringLiteral("%1: the profile sets nothing").arg(shown));
        read.exitStatus = ExitStatus::BadProfile;
        return read;
    }
    for (const ProfileLine &line : profile.lines) {
        read.settings.append(line.setting);
        read.names.append(QStringLiteral("line %1: %2").arg(line.number).arg(line.setting.text));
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

// Connects, sends the settings one after another and reports each on standard output. A result
// that cannot be written does not stop the send halfway, which would leave the scanner with part
// of it; the run ends with the write error once the send is over.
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

// A code as one line: the scanner's line end and a suffix of CR or LF are not part of it.
QByteArray codeLine(QByteArrayView entry)
{
    while (!entry.isEmpty() && (entry.back() == '\r' || entry.back() == '\n'))
        entry.chop(1);
    while (!entry.isEmpty() && (entry.front() == '\r' || entry.front() == '\n'))
        entry = entry.sliced(1);
    return entry.toByteArray();
}

} // namespace

int runPorts(const Invocation &invocation)
{
    const QList<ListedPort> ports = listPorts(PortEnumerator(deviceDirectory()));
    const bool written = Output::text(invocation.json ? portsAsJson(ports) : portsAsText(ports));
    return written || Output::readerGone() ? ExitStatus::Ok : Output::writeFailure();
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
    return sendSettings(invocation.port, profile.settings, profile.names);
}

int runListen(const Invocation &invocation)
{
    ScannerSession session{PortEnumerator(deviceDirectory())};
    if (const std::optional<PortOpenFailure> failure = session.connectPort(portPath(invocation.port))) {
        Output::message(QStringLiteral("cannot open the port: ") + portOpenMessage(*failure));
        return ExitStatus::Unavailable;
    }
    int printed = 0;
    QObject::connect(&session, &ScannerSession::entriesReceived, [&](const QByteArray &entries) {
        for (const QByteArrayView entry : splitEntries(entries)) {
            if (invocation.count && printed >= *invocation.count)
                return;
            const QByteArray code = codeLine(entry);
            if (code.isEmpty())
                continue;
            if (!Output::line(code)) {
                QCoreApplication::exit(Output::readerGone() ? ExitStatus::Ok : Output::writeFailure());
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
    // A reader that has gone (| head -1) ends the run at once, not at the next code, which would
    // be taken from the scanner and lost.
    ReaderWatch reader;
    QObject::connect(&reader, &ReaderWatch::readerGone, [] { QCoreApplication::exit(ExitStatus::Ok); });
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
        if (!Output::line(invocation.json ? report.asJson() : report.asText())) {
            provisioner.stop();
            QCoreApplication::exit(Output::writeFailure());
            return;
        }
        if (stopping || !invocation.each) {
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
    provisioner.start();
    Output::message(invocation.each ? QStringLiteral("waiting for scanners; Ctrl-C ends")
                                    : QStringLiteral("waiting for a scanner"));
    return QCoreApplication::exec();
}
