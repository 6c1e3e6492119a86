/*
 * Matches the ports on offer against the lost device's identity, at each folder change and once
 * after watchFor().
 */
#include "DeviceReturnWatcher.h"

// The folder is read from the member m_ports, as the parameter is already moved from; this needs
// m_ports declared before m_folder.
DeviceReturnWatcher::DeviceReturnWatcher(PortEnumerator ports, QObject *parent)
    : QObject(parent), m_ports(std::move(ports)), m_folder(new PortWatcher(m_ports.deviceDir(), this))
{
    connect(m_folder, &PortWatcher::portsChanged, this, &DeviceReturnWatcher::look);
}

void DeviceReturnWatcher::watchFor(const PortIdentity &lost)
{
    m_lost = lost;
    m_watching = true;
    m_folder->setWatching(true);
    // Queued, so deviceReturned is not emitted inside watchFor().
    QMetaObject::invokeMethod(this, &DeviceReturnWatcher::look, Qt::QueuedConnection);
}

void DeviceReturnWatcher::stop()
{
    m_watching = false;
    m_folder->setWatching(false);
}

void DeviceReturnWatcher::look()
{
    // A queued look can still arrive after stop().
    if (!m_watching)
        return;
    const QStringList names = m_ports.portNames();
    // The old name first: where several match (a device known by its name only), it is the one.
    if (names.contains(m_lost.name) && m_ports.identity(m_lost.name).sameDevice(m_lost)) {
        emit deviceReturned(m_lost.name);
        return;
    }
    for (const QString &name : names) {
        if (name != m_lost.name && m_ports.identity(name).sameDevice(m_lost)) {
            emit deviceReturned(name);
            return;
        }
    }
}
