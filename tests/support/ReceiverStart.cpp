#include "ReceiverStart.h"

#include "RX.h"

#include <QTest>
#include <QTimer>

bool waitForReceiverStart(RX &rx, int timeoutMs)
{
    // Timer1 is single-shot and starts the receiver from its timeout, so once it is no longer
    // active the receiver runs.
    const QTimer *timer1 = rx.findChild<QTimer *>(QStringLiteral("Timer1"));
    return timer1 && QTest::qWaitFor([timer1] { return !timer1->isActive(); }, timeoutMs);
}
