/*
 * Turns changes of the port list into setups run one at a time. New names are queued in m_waiting;
 * provisionNext takes the first, openCurrent opens it and hands the settings to a SettingsSender,
 * report stores the outcome, and finishPort releases the port and emits the result once the line
 * has been quiet. m_busy covers that whole path and holds the next scanner back. Changes count
 * only between start and stop, and abandon cuts the path short by calling finishPort itself.
 */
#include "Provisioner.h"

#include "ExitStatus.h"
#include "PortOpenMessage.h"
#include "RecordWriter.h"
#include "SettingsSender.h"

#include <QTimer>

Provisioner::Provisioner(PortEnumerator ports, QList<Setting> settings, QStringList names, QObject *parent)
    : QObject(parent),
      m_session(std::move(ports)),
      m_settings(std::move(settings)),
      m_names(std::move(names))
{
    connect(&m_session, &ScannerSession::portsChanged, this, &Provisioner::lookForNewPorts);
    m_openRetry.setSingleShot(true);
    m_openRetry.setInterval(OpenRetryMs);
    connect(&m_openRetry, &QTimer::timeout, this, &Provisioner::openCurrent);
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        // This has to come first: it clears m_busy, without which provisionNext does nothing, and
        // its signal gives a receiver the chance to call stop before another scanner is begun.
        finishPort();
        // A scanner whose cable went back in during its cut send is there already.
        queueReturnedScanners(m_session.portNames());
        provisionNext();
    });
}

Provisioner::~Provisioner() = default;

void Provisioner::recordSendsWith(RecordWriter &writer)
{
    writer.follow(m_session);
}

void Provisioner::start()
{
    const QStringList names = m_session.portNames();
    m_known = QSet<QString>(names.cbegin(), names.cend());
    m_following = true;
}

void Provisioner::lookForNewPorts(const QStringList &names)
{
    if (!m_following)
        return;
    for (const QString &name : names) {
        if (!m_known.contains(name) && !m_waiting.contains(name))
            m_waiting.append(name);
    }
    // The set is replaced, not added to, so a port that has gone is forgotten and counts as new
    // when it returns.
    m_known = QSet<QString>(names.cbegin(), names.cend());
    // The port being set up goes and comes back while the scanner restarts its line.
    const QString &current = m_report.identity.name;
    if (isBusy()) {
        m_currentGone = m_currentGone || !m_known.contains(current);
        // Kept as known even while absent, so that ttyACM0 vanishing and returning during its own
        // setup is not queued as another scanner.
        m_known.insert(current);
    }
    // A port that went away before its turn is dropped from the queue, so no time is spent trying
    // to open it.
    for (auto name = m_waiting.begin(); name != m_waiting.end();)
        name = m_known.contains(*name) ? std::next(name) : m_waiting.erase(name);
    queueReturnedScanners(names);
    if (!isBusy())
        provisionNext();
}

void Provisioner::queueReturnedScanners(const QStringList &names)
{
    // An unfinished scanner is queued again only after it has been seen absent. One that failed
    // and stays plugged in is therefore not tried over and over. Once queued it leaves this list,
    // and another failure puts it back.
    for (auto unfinished = m_unfinished.begin(); unfinished != m_unfinished.end();) {
        QString returned;
        for (const QString &name : names) {
            if (m_session.ports().identity(name).sameDevice(unfinished->identity)) {
                returned = name;
                break;
            }
        }
        if (returned.isEmpty()) {
            unfinished->gone = true;
        } else if (unfinished->gone) {
            if (!m_waiting.contains(returned) && !(isBusy() && m_report.identity.name == returned))
                m_waiting.append(returned);
            unfinished = m_unfinished.erase(unfinished);
            continue;
        }
        ++unfinished;
    }
}

void Provisioner::stop()
{
    m_stopped = true;
    m_following = false;
}

void Provisioner::provisionNext()
{
    if (m_stopped || isBusy() || m_waiting.isEmpty())
        return;
    const QString name = m_waiting.takeFirst();
    m_report = {QDateTime::currentDateTime(), m_session.ports().identity(name), {}, 0, {}, {}};
    m_currentGone = false;
    m_busy = true;
    m_clock.start();
    openCurrent();
}

void Provisioner::openCurrent()
{
    if (const std::optional<PortOpenFailure> failure = m_session.connectPort(m_report.identity.name)) {
        using Reason = PortOpenFailure::Reason;
        const bool mayClear = failure->reason == Reason::PermissionDenied
                              || failure->reason == Reason::HeldByOther;
        // The next try must still fall within the grace time: a refusal at 4750 ms is tried again,
        // since 4750 + 250 is not over 5000, while one at 4751 ms is reported. Other reasons are
        // reported at once.
        if (mayClear && m_clock.elapsed() + OpenRetryMs <= OpenGraceMs) {
            m_openRetry.start();
            return;
        }
        report({}, QStringLiteral("cannot open the port: ") + portOpenMessage(*failure), ExitStatus::Unavailable);
        return;
    }
    m_sender = std::make_unique<SettingsSender>(m_session, m_settings);
    connect(m_sender.get(), &SettingsSender::settingSent, this,
            [this](qsizetype index) { m_report.sent << m_settings.at(index).text; });
    connect(m_sender.get(), &SettingsSender::finished, this,
            [this](SettingsSender::Outcome outcome, const QString &reason) {
                if (outcome == SettingsSender::Outcome::Sent)
                    report({}, {}, ExitStatus::Ok);
                else
                    report(m_names.at(m_sender->current()), reason,
                           outcome == SettingsSender::Outcome::Cut ? ExitStatus::IoError
                                                                   : ExitStatus::Unavailable);
            });
    m_sender->start();
}

// The port is let go only once the line has been quiet as long as between two sends, so whatever
// opens it next cannot follow the last packet too closely.
void Provisioner::report(const QString &failedSetting, const QString &reason, int exitStatus)
{
    m_report.elapsedMs = m_clock.elapsed();
    m_report.failedSetting = failedSetting;
    m_report.reason = reason;
    m_exitStatus = exitStatus;
    // m_currentGone goes along because a port that vanished during the setup may not be seen
    // vanishing again; its next appearance already counts as the return.
    if (!m_report.isDone())
        m_unfinished.append({m_report.identity, m_currentGone});
    // Not from inside the session's own signal.
    m_quiet.start(m_session.quietLeftMs());
}

void Provisioner::abandon(const QString &reason)
{
    stop();
    if (!isBusy())
        return;
    m_report.elapsedMs = m_clock.elapsed();
    // While m_quiet runs, the outcome is already in m_report and only the pause is left. It is
    // kept, so a scanner that got the whole profile is still reported as done.
    if (!m_quiet.isActive()) {
        m_report.failedSetting = m_sender ? m_names.at(m_sender->current()) : QString();
        m_report.reason = reason;
        // Without a sender the port never opened: nothing of the profile reached it.
        m_exitStatus = m_sender ? ExitStatus::IoError : ExitStatus::Unavailable;
    }
    finishPort();
}

void Provisioner::finishPort()
{
    // abandon can come here with either timer pending. A late retry would open a port whose setup
    // is over, and a late quiet timeout would report it a second time.
    m_openRetry.stop();
    m_quiet.stop();
    m_sender.reset();
    m_session.disconnectPort();
    m_busy = false;
    emit reported(m_report, m_exitStatus);
}
