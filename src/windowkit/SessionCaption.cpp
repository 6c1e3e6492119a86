/*
 * Puts a notice behind a window's title while its scanner is away and takes it off again
 * afterwards. A helper object owned by the window listens to the session's signals, and each of
 * them leads to the same step, which works out the notice from the session's present state and
 * rewrites the title. The window's own title is saved when a notice first appears and given back
 * when there is none left.
 */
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
        connect(&session, &ScannerSession::returnRefusalChanged, this, &SessionCaption::follow);
        // The session's state alone does not tell that the reopening has begun to wait, so this
        // signal is remembered in a flag.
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
        // Asked first, since a named holder says more than the general waiting texts below.
        if (const QString held = returnedScannerHolderText(m_session); !held.isEmpty())
            return held;
        if (m_session.state() == State::WaitingForReturn)
            return QCoreApplication::translate("SessionCaption",
                                               "scanner disconnected, waiting for it to come back");
        if (m_session.state() == State::Reopening && m_reopeningWaits)
            return QCoreApplication::translate("SessionCaption", "waiting for the scanner to come back");
        return {};
    }

    void follow()
    {
        // Forgotten on leaving Reopening, so that the next reopening shows nothing until it waits
        // too.
        if (m_session.state() != ScannerSession::State::Reopening)
            m_reopeningWaits = false;
        const QString absence = this->absence();
        if (absence.isEmpty()) {
            if (m_ownCaption)
                m_window.setWindowTitle(*std::exchange(m_ownCaption, std::nullopt));
            return;
        }
        // Saved only once per absence: a second notice would otherwise be appended to the first,
        // as "Title - first - second".
        if (!m_ownCaption)
            m_ownCaption = m_window.windowTitle();
        m_window.setWindowTitle(*m_ownCaption + QStringLiteral(" - ") + absence);
    }

    QWidget &m_window;
    ScannerSession &m_session;
    bool m_reopeningWaits = false;
    std::optional<QString> m_ownCaption;
};

} // namespace

QString returnedScannerHolderText(const ScannerSession &session)
{
    const std::optional<PortOpenFailure> &refusal = session.returnRefusal();
    if (!refusal || refusal->reason != PortOpenFailure::Reason::HeldByOther)
        return {};
    // The programs can be named only where this user may see them.
    if (refusal->detail.isEmpty())
        return QCoreApplication::translate("SessionCaption", "%1 is back, held by another program")
            .arg(refusal->device);
    // Both values go in with one call, so a "%2" inside the device name is not taken for a
    // placeholder.
    return QCoreApplication::translate("SessionCaption", "%1 is back, held by %2")
        .arg(refusal->device, refusal->detail);
}

void showScannerAbsenceInCaption(QWidget &window, ScannerSession &session)
{
    new SessionCaption(window, session);
}
