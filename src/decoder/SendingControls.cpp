/*
 * Ties a window's controls to the session's sending state and lets a handler wait for a send to
 * end. A helper object owned by the window follows the session's signals and disables or enables
 * the controls. sendAndWait() starts a send and runs a nested event loop until sendFinished, and
 * its result goes to noticeIfNotSent(), which tells the user about a lost or absent port.
 */
#include "SendingControls.h"

#include "MessageBoxes.h"
#include "SessionCaption.h"
#include "WindowLook.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace {

// Being a child of the window, it lives as long as the window does and needs no other owner. The
// list of controls must not be empty, since the window is taken from the first one.
class SendingControls : public QObject
{
public:
    SendingControls(ScannerSession &session, const QList<QWidget *> &controls,
                    DuringReopening reopening)
        : QObject(controls.first()->window()), m_session(session),
          m_window(controls.first()->window()), m_controls(controls.cbegin(), controls.cend()),
          m_reopening(reopening)
    {
        connect(&session, &ScannerSession::sendingChanged, this, &SendingControls::follow);
        connect(&session, &ScannerSession::stateChanged, this, &SendingControls::follow);
        follow();
    }

private:
    bool isBusy() const
    {
        return m_session.isSending()
               || (m_reopening == DuringReopening::Unavailable
                   && m_session.state() == ScannerSession::State::Reopening);
    }

    void follow()
    {
        const bool busy = isBusy();
        // Both signals lead here, so only a real change is acted on. The state starts as not busy,
        // so a first call on an idle session leaves the controls as the window set them.
        if (busy == m_busy)
            return;
        m_busy = busy;
        QWidget *focused = m_window->focusWidget();
        if (busy && focused && m_controls.contains(focused)) {
            // The window itself holds the focus meanwhile: keys reach no control, and the window
            // keeps it when it is activated again.
            m_focusTakenFrom = focused;
            m_window->setFocus(Qt::OtherFocusReason);
        }
        // The focus is moved before this loop when disabling and given back after it when
        // enabling, because a disabled widget cannot take the focus. Controls may have been
        // deleted meanwhile, hence the null test.
        for (const QPointer<QWidget> &control : std::as_const(m_controls)) {
            if (control)
                control->setEnabled(!busy);
        }
        if (!busy) {
            // If the focus is no longer on the window itself, the user has moved it, and it stays
            // where it is.
            if (m_focusTakenFrom && m_window->focusWidget() == m_window)
                m_focusTakenFrom->setFocus(Qt::OtherFocusReason);
            m_focusTakenFrom = nullptr;
        }
    }

    ScannerSession &m_session;
    QWidget *m_window;
    QList<QPointer<QWidget>> m_controls;
    DuringReopening m_reopening;
    bool m_busy = false;
    QPointer<QWidget> m_focusTakenFrom;
};

} // namespace

void disableWhileSending(ScannerSession &session, const QList<QWidget *> &controls,
                         DuringReopening reopening)
{
    if (!controls.isEmpty())
        new SendingControls(session, controls, reopening);
}

void setUpSendingWindow(QDialog &window, ScannerSession &session, const QList<QWidget *> &sendControls)
{
    setUpSecondaryWindow(window);
    disableWhileSending(session, sendControls);
    showScannerAbsenceInCaption(window, session);
}

SendResult sendAndWait(ScannerSession &session, const QList<std::optional<QByteArray>> &commands,
                       ScannerSession::CommandEffects effects)
{
    SendResult result;
    // Read before the send starts, because the state can change while the send runs.
    if (session.state() == ScannerSession::State::WaitingForReturn)
        result.waitedForPort = session.portName();
    // The signal is connected before send() is called, so an end reported inside that call is
    // caught. The outcome is then already set and the loop is not entered; it would wait for a
    // signal that has already passed.
    std::optional<SendOutcome> outcome;
    QEventLoop loop;
    const QMetaObject::Connection finished =
        QObject::connect(&session, &ScannerSession::sendFinished, &loop, [&](SendOutcome ended) {
            outcome = ended;
            loop.quit();
        });
    result.refusal = session.send(commands, effects, ScannerSession::WhenClosed::KeepThePauses);
    // A send without commands can end before send() returns.
    if (!result.refusal && !outcome)
        loop.exec();
    QObject::disconnect(finished);
    // A refused send has no outcome and gets the default here; isSent() is still false for it
    // because the refusal is set.
    result.outcome = outcome.value_or(SendOutcome::Sent);
    return result;
}

SendResult sendAndWait(ScannerSession &session, const QList<QByteArray> &commands)
{
    // Every place gets a command here, so this form has no places that only pause.
    return sendAndWait(session, QList<std::optional<QByteArray>>(commands.cbegin(), commands.cend()));
}

void noticeIfNotSent(QWidget *window, const SendResult &result)
{
    // A refusal brings no notice from here; a caller that wants to report one reads the result
    // itself, as the applying of a profile does.
    if (result.refusal)
        return;
    if (result.outcome == SendOutcome::DeviceLost)
        MessageBoxes::showNotice(window, QStringLiteral("The port was lost during the send: the "
                                                        "scanner may hold part of the command. "
                                                        "Send it again once connected."));
    else if (result.outcome == SendOutcome::NotConnected && !result.waitedForPort.isEmpty())
        MessageBoxes::showNotice(
            window, QCoreApplication::translate("SendingControls",
                                                "Nothing was sent: the scanner on %1 is disconnected, "
                                                "and the program waits for it to come back. Send "
                                                "again once it is connected.")
                        .arg(result.waitedForPort));
    else if (result.outcome == SendOutcome::NotConnected)
        MessageBoxes::showNotice(
            window, QCoreApplication::translate("SendingControls",
                                                "Nothing was sent: no port is connected. Connect "
                                                "the scanner's port, then send again."));
}
