#pragma once

#include "PortEnumerator.h"
#include "PortIdentity.h"

#include <QByteArray>
#include <QList>
#include <QString>

// "varnoxctl ports": the names the program's port list offers that lead to a port in the device
// folder (a serial device or a pseudo-terminal slave, no console), in natural order (ttyS2 before
// ttyS10), with what the system says of each.
struct ListedPort
{
    QString device; // the path the name opens in the device folder
    PortIdentity identity;
};

QList<ListedPort> listPorts(const PortEnumerator &ports,
                            const QString &ttyClassDir = QStringLiteral("/sys/class/tty"));

// Whether a sorts before b as people sort names: runs of digits by their value.
bool naturalLess(const QString &a, const QString &b);

// One port a line: name, device, vendor id, product id, manufacturer, product, serial number,
// separated by tabs, "-" where unknown. A name or device holding a control character, a quote or
// a backslash is written in the shell's $'...' form.
QByteArray portsAsText(const QList<ListedPort> &ports);
// An array of objects with the keys name, device, vid, pid, manufacturer, product, serial; null
// where unknown.
QByteArray portsAsJson(const QList<ListedPort> &ports);
