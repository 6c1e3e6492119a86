#include "PortWatcher.h"

#include <utility>

PortWatcher::PortWatcher(const QString &deviceDir, QObject *parent) : QObject(parent)
{
    if (!deviceDir.isEmpty())
        m_watcher.addPath(deviceDir);
    // Queued, so the owner hears of a change on the next pass of the event loop, never inside a
    // handler that processes events; what inotify hands over meanwhile joins the change pending.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (std::exchange(m_pending, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            m_pending = false;
            emit portsChanged();
        }, Qt::QueuedConnection);
    });
}
