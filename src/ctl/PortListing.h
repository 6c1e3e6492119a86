#pragma once

#include "PortEnumerator.h"
#include "PortIdentity.h"

#include <QByteArray>
#include <QList>
#include <QString>

// "varnoxctl ports": the names the program's port list offers, with what the system says of each.
struct ListedPort
{
    QString device; // the path the name opens in the device folder
    PortIdentity identity;
};

QList<ListedPort> listPorts(const PortEnumerator &ports,
                            const QString &ttyClassDir = QStringLiteral("/sys/class/tty"));

// One port a line: name, device, vendor id, product id, manufacturer, product, serial number,
// separated by tabs, "-" where unknown.
QByteArray portsAsText(const QList<ListedPort> &ports);
// An array of objects with the keys name, device, vid, pid, manufacturer, product, serial; null
// where unknown.
QByteArray portsAsJson(const QList<ListedPort> &ports);
