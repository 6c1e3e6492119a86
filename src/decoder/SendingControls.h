#pragma once

#include "DecoderSender.h"

class QDialog;
class QWidget;

// Makes the controls that start a send, or open a window that sends, unavailable while the sender
// is busy. A control that had the focus gets it back afterwards, unless the user has moved it:
// disabling it would pass the focus on, and a second Space would press the neighbour instead.
void disableWhileSending(DecoderSender &sender, const QList<QWidget *> &controls);

// What every window that sends decoder commands sets up: the shared look, Escape kept from closing
// it, and its send controls made unavailable while the link's sender is busy.
void setUpSendingWindow(QDialog &window, SerialLink &link, const QList<QWidget *> &sendControls);

// The notice that a send whose device went away did not reach the scanner; nothing otherwise.
void noticeIfDeviceLost(QWidget *window, SendOutcome outcome);
