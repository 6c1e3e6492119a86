#pragma once

#include "PortEnumerator.h"
#include "PortIdentity.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Waits for a device that went away to come back. Its owner hands it the ports offered at each
// change of the device folder (look); they are read for what the system says of them, and one
// that is the lost device is reported, also under another name (ttyACM0 going, ttyACM1 coming).
// Nothing polls: between two changes of the folder the wait costs nothing.
class DeviceReturnWatcher : public QObject
{
    Q_OBJECT

public:
    explicit DeviceReturnWatcher(PortEnumerator ports, QObject *parent = nullptr);

    // Starts waiting for the device lost, in place of any earlier one. The ports are looked at
    // once on the next pass of the event loop, for a device that came back before the wait began.
    void watchFor(const PortIdentity &lost);
    // Ends the waiting; nothing more is reported.
    void stop();
    bool isWatching() const { return m_watching; }

    // The device folder changed and names are the ports offered now: the lost device is looked
    // for among them while the wait goes on.
    void look(const QStringList &names);

signals:
    // The lost device is offered as portName. Told again at every change of the folder while it
    // is there and the wait goes on, so an owner whose claim failed (udev not yet done with the
    // new node) tries again; the owner stops the wait once it has the device.
    void deviceReturned(const QString &portName);

private:
    PortEnumerator m_ports;
    PortIdentity m_lost;
    bool m_watching = false;
};
