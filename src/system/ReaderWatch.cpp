#include "ReaderWatch.h"

#include "PlatformFiles.h"

#include <QSocketNotifier>

ReaderWatch::ReaderWatch(QObject *parent) : QObject(parent)
{
    if (!platform::standardOutputReaderIsWatchable())
        return;
    // The writing end of a pipe never becomes readable; the poll reports an error on it once the
    // last reader has closed, and the event loop hands that to a read notifier.
    constexpr qintptr StandardOutput = 1;
    m_notifier = new QSocketNotifier(StandardOutput, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        m_notifier->setEnabled(false);
        emit readerGone();
    });
}
