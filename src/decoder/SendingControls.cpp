#include "SendingControls.h"

#include "MessageBoxes.h"
#include "WindowLook.h"

#include <QPointer>
#include <QWidget>

namespace {

class SendingControls : public QObject
{
public:
    SendingControls(DecoderSender &sender, const QList<QWidget *> &controls)
        : QObject(controls.first()->window()), m_window(controls.first()->window()),
          m_controls(controls.cbegin(), controls.cend())
    {
        connect(&sender, &DecoderSender::busyChanged, this, &SendingControls::follow);
        if (sender.isBusy())
            follow(true);
    }

private:
    void follow(bool busy)
    {
        QWidget *focused = m_window->focusWidget();
        if (busy && focused && m_controls.contains(focused)) {
            // The window itself holds the focus meanwhile: keys reach no control, and the window
            // keeps it when it is activated again.
            m_focusTakenFrom = focused;
            m_window->setFocus(Qt::OtherFocusReason);
        }
        for (const QPointer<QWidget> &control : std::as_const(m_controls)) {
            if (control)
                control->setEnabled(!busy);
        }
        if (!busy) {
            if (m_focusTakenFrom && m_window->focusWidget() == m_window)
                m_focusTakenFrom->setFocus(Qt::OtherFocusReason);
            m_focusTakenFrom = nullptr;
        }
    }

    QWidget *m_window;
    QList<QPointer<QWidget>> m_controls;
    QPointer<QWidget> m_focusTakenFrom;
};

} // namespace

void disableWhileSending(DecoderSender &sender, const QList<QWidget *> &controls)
{
    if (!controls.isEmpty())
        new SendingControls(sender, controls);
}

void setUpSendingWindow(QDialog &window, SerialLink &link, const QList<QWidget *> &sendControls)
{
    setUpSecondaryWindow(window);
    disableWhileSending(DecoderSender::of(link), sendControls);
}

void noticeIfDeviceLost(QWidget *window, SendOutcome outcome)
{
    if (outcome == SendOutcome::DeviceLost)
        MessageBoxes::showNotice(window, QStringLiteral("The port was lost during the send: the "
                                                        "command did not reach the scanner."));
}
