#pragma once

#include "SerialLink.h"

#include <QSerialPort>

// Bytes the scanner sent that the program has not read yet: what the link's port holds. Tests
// check with it that a window leaves scanned codes where the scan data window will find them.
inline qint64 unreadBytes(const SerialLink &link)
{
    const auto *port = link.findChild<QSerialPort *>(QString(), Qt::FindDirectChildrenOnly);
    return port && port->isOpen() ? port->bytesAvailable() : 0;
}
