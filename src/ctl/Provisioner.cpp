#include "Provisioner.h"

#include "ExitStatus.h"
#include "PortIdentity.h"
#include "PortOpenMessage.h"
#include "RecordWriter.h"
#include "ScannerSession.h"
#include "SettingsSender.h"

#include <QTimer>

Provisioner::Provisioner(PortEnumerator ports, QList<Setting> settings, QObject *parent)
    : QObject(parent),
      m_ports(std::move(ports)),
      m_settings(std::move(settings)),
      m_watcher(m_ports.deviceDir())
{
    connect(&m_watcher, &PortWatcher::portsChanged, this, &Provisioner::lookForNewPorts);
    m_openRetry.setSingleShot(true);
    m_openRetry.setInterval(OpenRetryMs);
    connect(&m_openRetry, &QTimer::timeout, this, &Provisioner::openCurrent);
}

Provisioner::~Provisioner() = default;

void Provisioner::start()
{
    const QStringList names = m_ports.portNames();
    m_known = QSet<QString>(names.cbegin(), names.cend());
    m_watcher.setWatching(true);
}

void Provisioner::lookForNewPorts()
{
    const QStringList names = m_ports.portNames();
    for (const QString &name : names) {
        if (!m_known.contains(name) && !m_waiting.contains(name))
            m_waiting.append(name);
    }
    m_known = QSet<QString>(names.cbegin(), names.cend());
    // The port being set up goes and comes back while the scanner restarts its line.
    if (!m_current.isEmpty())
        m_known.insert(m_current);
    for (auto name = m_waiting.begin(); name != m_waiting.end();)
        name = m_known.contains(*name) ? std::next(name) : m_waiting.erase(name);
    if (!isBusy())
        provisionNext();
}

void Provisioner::provisionNext()
{
    if (m_waiting.isEmpty())
        return;
    m_current = m_waiting.takeFirst();
    m_clock.start();
    m_session = std::make_unique<ScannerSession>(m_ports);
    if (m_record)
        m_record->follow(*m_session);
    openCurrent();
}

void Provisioner::openCurrent()
{
    if (const std::optional<PortOpenFailure> failure = m_session->connectPort(m_current)) {
        using Reason = PortOpenFailure::Reason;
        const bool mayClear = failure->reason == Reason::PermissionDenied
                              || failure->reason == Reason::HeldByOther;
        if (mayClear && m_clock.elapsed() + OpenRetryMs <= OpenGraceMs) {
            m_openRetry.start();
            return;
        }
        emit failed(m_current, QStringLiteral("Com Port Error: ") + portOpenMessage(*failure),
                    ExitStatus::Unavailable);
        finishPort();
        return;
    }
    m_sender = new SettingsSender(*m_session, m_settings, m_session.get());
    connect(m_sender, &SettingsSender::finished, this,
            [this](SettingsSender::Outcome outcome, const QString &reason) {
                if (outcome == SettingsSender::Outcome::Sent) {
                    const PortIdentity identity =
                        PortIdentity::read(m_current, m_ports.deviceDir());
                    QStringList sent;
                    for (const Setting &setting : std::as_const(m_settings))
                        sent << setting.text;
                    QString port = m_current;
                    if (identity.serialNumber)
                        port += QStringLiteral(" (serial %1)").arg(*identity.serialNumber);
                    emit provisioned(QStringLiteral("%1: %2; %3 s")
                                         .arg(port, sent.join(QStringLiteral("; ")))
                                         .arg(double(m_clock.elapsed()) / 1000.0, 0, 'f', 2));
                } else {
                    emit failed(m_current,
                                QStringLiteral("%1: %2").arg(m_settings.at(m_sender->current()).text,
                                                             reason),
                                outcome == SettingsSender::Outcome::Cut ? ExitStatus::IoError
                                                                        : ExitStatus::Unavailable);
                }
                // Not from inside the session's own signal.
                QTimer::singleShot(0, this, &Provisioner::finishPort);
            });
    m_sender->start();
}

void Provisioner::finishPort()
{
    m_openRetry.stop();
    m_sender = nullptr;
    if (m_session)
        m_session->disconnectPort();
    m_session.reset();
    m_current.clear();
    provisionNext();
}
