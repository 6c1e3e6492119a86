#pragma once

#include "DecoderSender.h"

#include <QList>

class QWidget;

// The window side of the one-send-at-a-time guard (DecoderSender).

// Makes the controls that start a send, or open a window that sends, unavailable while the
// sender is busy, and available again when it is done. A control that had the focus gets it
// back then, unless the user has put it elsewhere meanwhile: disabling it would otherwise pass the
// focus to its neighbour, and a second press of Space would press that neighbour instead.
void DisableWhileSending(DecoderSender &sender, const QList<QWidget *> &controls);

// After a send whose device went away during it: a notice that the command did not reach the
// scanner. Any other outcome shows nothing.
void NoticeIfDeviceLost(QWidget *window, SendOutcome outcome);
