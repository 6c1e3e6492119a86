#include "Waits.h"

#include "SerialLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void WaitMilliseconds(int ms)
{
    const QDeadlineTimer deadline(qMax(ms, 0), Qt::PreciseTimer);
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer timer;
        bool timedOut = false;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 1)));
        loop.exec();
        // Only the application's exit ends the loop otherwise; once it has been asked for, every
        // new event loop returns at once, so waiting on would spin until the deadline.
        if (!timedOut)
            return;
    }
}

void FlushInput(SerialLink &link)
{
    const qint64 waiting = link.waitingCount();
    link.setReadLength(waiting);
    link.read();
    link.discardDriverInput();
}
