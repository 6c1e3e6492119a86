#pragma once

#include "PortOpenFailure.h"

#include <QString>

#include <optional>

class QSerialPort;

// Takes a device for this program alone before the serial port object opens it, so that nothing
// that is not a serial port, and no port another program holds, is ever configured.
//
// claim() opens nothing until it knows the path leads to a character device that the kernel's
// terminal driver table (where readable) calls a serial port or pseudo-terminal slave, and that is
// no system terminal (/dev/tty, the console, /dev/ptmx, a virtual console) and not the terminal
// this program runs in. Then it opens the device (never as controlling terminal, never waiting for
// a carrier), checks it is a terminal nobody holds in exclusive mode, and keeps that descriptor
// with a non-blocking exclusive lock until release(), so a second claim on the device fails.
// Elsewhere than on Unix there is nothing to check; the port object's own open decides.
class PortClaim
{
public:
    PortClaim() = default;
    ~PortClaim();
    Q_DISABLE_COPY(PortClaim)

    std::optional<PortOpenFailure> claim(const QString &path);
    void release();

    // After the port object opened its own descriptor: checks that it reached the claimed device
    // (a link may have changed meanwhile) and puts the terminal into exclusive mode.
    bool adopt(const QSerialPort &port);
    // Before the port object closes: leaves exclusive mode, which a pseudo-terminal whose far
    // side stays open would otherwise keep.
    static void leaveExclusiveMode(const QSerialPort &port);

    // The names of the programs that have the device open, joined by ", ".
    static QString holders(const QString &path);

private:
    int m_fd = -1;
    quint64 m_device = 0;
};
