#pragma once

#include "ScannerSession.h"

#include <QString>

#include <optional>

class QDialog;
class QWidget;

// Whether the controls that start a send stay available while the reopening after "000603"
// holds the port: only "Send direct command" does, whose window opens whatever the state.
enum class DuringReopening { Unavailable, Available };

// Makes the controls that start a send, or open a window that sends, unavailable while the
// session sends (and, unless said otherwise, while it reopens the port). A control that had the
// focus gets it back afterwards, unless the user has moved it: disabling it would pass the focus
// on, and a second Space would press the neighbour instead.
void disableWhileSending(ScannerSession &session, const QList<QWidget *> &controls,
                         DuringReopening reopening = DuringReopening::Unavailable);

// What every window that sends decoder commands sets up: the shared look, Escape kept from closing
// it, its send controls made unavailable while the session sends, and its caption telling when the
// scanner is away. Called once the window has its own caption.
void setUpSendingWindow(QDialog &window, ScannerSession &session, const QList<QWidget *> &sendControls);

// A send a window's handler waits for, as the user sees it: refused with nothing written, or ended.
struct SendResult
{
    std::optional<SendRefusal> refusal;
    SendOutcome outcome = SendOutcome::Sent;
    // For a send that began while the lost scanner on this port was waited for.
    QString waitedForPort;

    bool isSent() const { return !refusal && outcome == SendOutcome::Sent; }
};

// Starts the send and waits for its end in a nested event loop, so the window keeps working
// (it may even be closed) during the pauses. To a closed port nothing is written and the pauses
// are kept.
SendResult sendAndWait(ScannerSession &session, const QList<std::optional<QByteArray>> &commands,
                       ScannerSession::CommandEffects effects = ScannerSession::CommandEffects::Follow);
SendResult sendAndWait(ScannerSession &session, const QList<QByteArray> &commands);

// The notice that a send was cut by a lost port, or that nothing was sent for want of one and
// why; nothing otherwise.
void noticeIfNotSent(QWidget *window, const SendResult &result);
