/*
 * Polls a condition between short event loop runs until a deadline, then looks once more.
 */
#include "NothingHappens.h"

#include <QDeadlineTimer>
#include <QTest>

bool nothingHappensWithin(int ms, const std::function<bool()> &happened)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (happened())
            return false;
        QTest::qWait(5);
    }
    return !happened();
}
