#pragma once

#include "PortOpenFailure.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSerialPort;

// Takes a device for this program alone before the serial port object opens it, so that nothing
// that is not a serial port, and no port another program holds, is ever configured.
//
// claim() checks, in this order and without opening anything while it can still tell: that the
// path leads to a character device, that the device is a serial port or the slave side of a
// pseudo-terminal (the kernel's table of terminal drivers, where it can be read), and that it is
// neither a system terminal (/dev/tty, the console, /dev/ptmx, a virtual console) nor the terminal
// this program runs in. Only then does it open the device, without becoming its controlling
// terminal and without waiting for a carrier, to check that it is a terminal and that nobody
// holds it: neither in exclusive terminal mode nor with a lock. The claim keeps that descriptor
// and its non-blocking exclusive lock until release(), so a second claim on the same device, by
// this program or another, fails.
//
// Elsewhere than on Unix there is nothing to check; the port object's own open decides.
class PortClaim
{
public:
    PortClaim() = default;
    ~PortClaim();
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;

    std::optional<PortOpenFailure> claim(const QString &path);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // After the port object opened its own descriptor: checks that it reached the claimed device
    // (a link may have changed meanwhile) and puts the terminal into exclusive mode.
    bool adopt(const QSerialPort &port);
    // Before the port object closes: leaves exclusive mode, which a pseudo-terminal whose far
    // side stays open would otherwise keep.
    static void leaveExclusiveMode(const QSerialPort &port);

    // The names of the programs that have the device open, except through exceptFd of this one.
    static QStringList holders(const QString &path, int exceptFd = -1);

private:
    int m_fd = -1;
    quint64 m_device = 0;
};
