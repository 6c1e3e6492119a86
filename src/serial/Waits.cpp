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
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 1)));
        loop.exec();
    }
}

void FlushInput(SerialLink &link)
{
    const qint64 waiting = link.waitingCount();
    link.setReadLength(waiting);
    link.read();
    link.discardDriverInput();
}
