/*
 * Works through a list of settings over a session, one send at a time. sendNext hands over the
 * setting at m_next, and the session's signals for the end of a send or of a reopening lead on to
 * the next one. The run ends with finished, after the last setting or at the first failure, and
 * m_done then keeps later session signals from moving it on.
 */
#include "SettingsSender.h"

#include "PortOpenMessage.h"
#include "ScannerSession.h"

SettingsSender::SettingsSender(ScannerSession &session, QList<Setting> settings, QObject *parent)
    : QObject(parent), m_session(session), m_settings(std::move(settings))
{
    connect(&m_session, &ScannerSession::sendFinished, this,
            [this](SendOutcome outcome) { handleSendFinished(outcome != SendOutcome::Sent); });
    connect(&m_session, &ScannerSession::reopeningFinished, this,
            &SettingsSender::handleReopeningFinished);
}

void SettingsSender::start()
{
    m_next = 0;
    sendNext();
}

void SettingsSender::sendNext()
{
    // An empty list comes here at once and ends as Sent.
    if (m_next >= m_settings.size()) {
        finish(Outcome::Sent);
        return;
    }
    const std::optional<SendRefusal> refusal = m_session.send(m_settings.at(m_next).commands);
    // The send was accepted; handleSendFinished takes over when it ends.
    if (!refusal)
        return;
    switch (*refusal) {
    case SendRefusal::NotConnected:
        finish(Outcome::Refused, tr("the port is not open any more"));
        break;
    case SendRefusal::Busy:
        finish(Outcome::Refused, tr("another send is running"));
        break;
    case SendRefusal::NotFramed:
        finish(Outcome::Refused, tr("a command is too long to frame"));
        break;
    }
}

void SettingsSender::handleSendFinished(bool cut)
{
    if (m_done)
        return;
    if (cut) {
        finish(Outcome::Cut, tr("the port went away during the send: the scanner may hold part "
                                "of it"));
        return;
    }
    // The session closes the port for the scanner's restart as the send ends; its end is the
    // reopening's.
    if (m_settings.at(m_next).reopens && m_session.state() == ScannerSession::State::Reopening) {
        // m_next stays where it is, so a failed reopening is still put down to this setting.
        m_awaitingReopening = true;
        return;
    }
    emit settingSent(m_next);
    ++m_next;
    sendNext();
}

void SettingsSender::handleReopeningFinished(bool reopened)
{
    // A reopening that no setting here is waiting for must not advance m_next.
    if (m_done || !m_awaitingReopening)
        return;
    m_awaitingReopening = false;
    if (!reopened) {
        const std::optional<PortOpenFailure> &failure = m_session.lastOpenFailure();
        finish(Outcome::NotReopened,
               tr("the port did not come back after the scanner's restart%1")
                   .arg(failure ? QStringLiteral(": ") + portOpenMessage(*failure) : QString()));
        return;
    }
    emit settingSent(m_next);
    ++m_next;
    sendNext();
}

void SettingsSender::finish(Outcome outcome, const QString &reason)
{
    // Set before the signal, so that session signals set off by a slot find the run ended.
    m_done = true;
    emit finished(outcome, reason);
}
