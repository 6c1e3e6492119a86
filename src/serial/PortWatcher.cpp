#include "PortWatcher.h"

PortWatcher::PortWatcher(QString deviceDir, QObject *parent)
    : QObject(parent), m_deviceDir(std::move(deviceDir))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::noteChange);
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

void PortWatcher::noteChange()
{
    if (m_reportPending)
        return;
    m_reportPending = true;
    QMetaObject::invokeMethod(this, &PortWatcher::report, Qt::QueuedConnection);
}

void PortWatcher::report()
{
    m_reportPending = false;
    if (isWatching())
        emit portsChanged();
}
