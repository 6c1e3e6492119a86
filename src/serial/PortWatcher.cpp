#include "PortWatcher.h"

PortWatcher::PortWatcher(QString deviceDir, QObject *parent)
    : QObject(parent), m_deviceDir(std::move(deviceDir))
{
    // Queued, so the owner hears of a change on the next pass of the event loop, never inside a
    // handler that processes events; inotify hands over what it read at once as one change.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (isWatching())
            emit portsChanged();
    }, Qt::QueuedConnection);
}

void PortWatcher::setWatching(bool watching)
{
    if (watching == isWatching() || m_deviceDir.isEmpty())
        return;
    if (watching)
        m_watcher.addPath(m_deviceDir);
    else
        m_watcher.removePath(m_deviceDir);
}
