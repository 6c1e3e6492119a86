#pragma once

#include <QList>
#include <QString>

// The terminals the system writes its console messages to, as the kernel lists them in a consoles
// file (normally /proc/consoles). Such a terminal may be a serial port (ttyS0 on a server), but it
// is no place for a scanner: it is neither offered nor opened.
namespace SystemConsoles {

QString defaultPath();

// The device numbers of the listed terminals; none where the file cannot be read.
QList<quint64> devices(const QString &consolesPath);

} // namespace SystemConsoles
