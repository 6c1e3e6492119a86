#include "DeviceReturnWatcher.h"

DeviceReturnWatcher::DeviceReturnWatcher(PortEnumerator ports, QObject *parent)
    : QObject(parent), m_ports(std::move(ports))
{
}

void DeviceReturnWatcher::watchFor(const PortIdentity &lost)
{
    m_lost = lost;
    m_watching = true;
    QMetaObject::invokeMethod(this, [this] { look(m_ports.portNames()); }, Qt::QueuedConnection);
}

void DeviceReturnWatcher::stop()
{
    m_watching = false;
}

void DeviceReturnWatcher::look(const QStringList &names)
{
    if (!m_watching)
        return;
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
