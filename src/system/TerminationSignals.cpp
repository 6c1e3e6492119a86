/*
 * Carries a termination request from the platform layer to a Qt signal. The constructor starts the
 * catching and sets a notifier on the object it returns; when that becomes ready the event loop
 * calls takeRequest(), which fetches the number and emits it. A null m_notifier means that nothing
 * is being caught, so the destructor has nothing to stop.
 */
#include "TerminationSignals.h"

#include "PlatformSignals.h"

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    const std::intptr_t ready = platform::startCatchingTerminations();
    if (ready == -1)
        return; // the signals then end the program as they always do
#ifdef Q_OS_WIN
    auto *notifier = new QWinEventNotifier(reinterpret_cast<HANDLE>(ready), this);
    connect(notifier, &QWinEventNotifier::activated, this, &TerminationSignals::takeRequest);
#else
    auto *notifier = new QSocketNotifier(qintptr(ready), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::takeRequest);
#endif
    m_notifier = notifier;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    delete m_notifier; // before what it watches goes
    platform::stopCatchingTerminations();
}

void TerminationSignals::takeRequest()
{
    const int request = platform::takeTermination();
    // 0 is a wake-up without a request. Later requests are still taken, which empties the object,
    // but not announced; the flag is set before the signal so that this holds even if a slot runs
    // its own event loop.
    if (request == 0 || m_received)
        return;
    m_received = true;
    emit received(request);
}

void TerminationSignals::endProcessBy(int signalNumber)
{
    platform::endProcessBy(signalNumber);
}

QString TerminationSignals::nameOf(int signalNumber)
{
    const char *name = platform::terminationName(signalNumber);
    return name ? QString::fromLatin1(name) : QStringLiteral("signal %1").arg(signalNumber);
}
