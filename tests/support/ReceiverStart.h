#pragma once

class RX;

// Waits until the scan data window's receiver has started (its start timer Timer1 has fired), so
// bytes sent from now on are taken as they arrive. False on time-out, or when the window has no
// such timer.
bool waitForReceiverStart(RX &rx, int timeoutMs = 5000);
