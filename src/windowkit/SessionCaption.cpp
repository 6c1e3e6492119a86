#include "SessionCaption.h"

#include "ScannerSession.h"

#include <QCoreApplication>
#include <QWidget>

#include <optional>

namespace {

class SessionCaption : public QObject
{
public:
    SessionCaption(QWidget &window, ScannerSession &session)
        : QObject(&window), m_window(window), m_session(session)
    {
        connect(&session, &ScannerSession::stateChanged, this, &SessionCaption::follow);
        connect(&session, &ScannerSession::reopeningWaits, this, [this] {
            m_reopeningWaits = true;
            follow();
        });
        follow();
    }

private:
    QString absence() const
    {
        using State = ScannerSession::State;
        if (m_session.state() == State::WaitingForReturn)
            return QCoreApplication::translate("SessionCaption",
                                               "%1 - scanner disconnected, waiting for it to come back");
        if (m_session.state() == State::Reopening && m_reopeningWaits)
            return QCoreApplication::translate("SessionCaption", "%1 - waiting for the scanner to come back");
        return {};
    }

    void follow()
    {
        if (m_session.state() != ScannerSession::State::Reopening)
            m_reopeningWaits = false;
        const QString absence = this->absence();
        if (absence.isEmpty()) {
            if (m_ownCaption)
                m_window.setWindowTitle(*std::exchange(m_ownCaption, std::nullopt));
            return;
        }
        if (!m_ownCaption)
            m_ownCaption = m_window.windowTitle();
        m_window.setWindowTitle(absence.arg(*m_ownCaption));
    }

    QWidget &m_window;
    ScannerSession &m_session;
    bool m_reopeningWaits = false;
    std::optional<QString> m_ownCaption;
};

} // namespace

void showScannerAbsenceInCaption(QWidget &window, ScannerSession &session)
{
    new SessionCaption(window, session);
}
