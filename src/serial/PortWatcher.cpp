#include "PortWatcher.h"

PortWatcher::PortWatcher(QString deviceDir, QObject *parent)
    : QObject(parent), m_deviceDir(std::move(deviceDir))
{
    m_report.setSingleShot(true);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_report, qOverload<>(&QTimer::start));
    connect(&m_report, &QTimer::timeout, this, &PortWatcher::portsChanged);
}

void PortWatcher::setWatching(bool watching)
{
    if (watching == isWatching() || m_deviceDir.isEmpty())
        return;
    if (watching) {
        m_watcher.addPath(m_deviceDir);
    } else {
        m_watcher.removePath(m_deviceDir);
        m_report.stop();
    }
}
