#pragma once

#include <QList>
#include <QString>

#include <optional>

class QSerialPort;

// Why a port did not open, for the caller to tell the user. The reason decides the advice; the
// detail carries what the advice names: the device's group for PermissionDenied, the programs
// holding the port for HeldByOther, the system's own text for SystemError.
struct PortOpenFailure
{
    enum class Reason {
        NoSuchPort,          // nothing of that name, or the device has gone
        PermissionDenied,    // the user may not open the device
        HeldByOther,         // another program (or another link) holds the port
        NotSerialPort,       // the name leads to something that is not a serial port
        AlreadyOpen,         // this link has a port open already
        SystemError,         // anything else: detail is the system's text
        NoPortName,          // nothing was chosen or typed
        OutsideDeviceFolder, // a typed path outside the device folder; detail is the folder
        SystemConsole,       // the terminal the system writes its console messages to
    };

    Reason reason = Reason::SystemError;
    QString device; // the name or path the port number led to
    QString detail = {};
};

// The reason and what to do about it, in plain words, for the informative text of the
// "Com Port Error" box.
QString describePortOpenFailure(const PortOpenFailure &failure);

// Takes a device for this program alone before the serial port object opens it, so that nothing
// that is not a serial port, and no port another program holds, is ever configured. claim() opens
// nothing but a character device that the kernel's terminal driver table (where readable) calls a
// serial port or pseudo-terminal slave, and that is no system terminal (/dev/tty, the console,
// /dev/ptmx, a virtual console, a terminal the system console writes to) nor this program's own.
// It opens it without becoming its controlling terminal, takes a non-blocking exclusive lock that
// it keeps until release(), and refuses the device while any other process it can see has it
// open, locked or not, or a live process's lock file names it. Elsewhere the port's own open
// decides.
class PortClaim
{
public:
    PortClaim() = default;
    ~PortClaim();
    Q_DISABLE_COPY(PortClaim)

    // consoles: the device numbers of the system console's terminals (SystemConsoles).
    std::optional<PortOpenFailure> claim(const QString &path, const QList<quint64> &consoles = {});
    // The refusal claim() gives before it opens anything: a path that leads to no device, or to
    // one that is no serial port or pseudo-terminal slave, or to a system terminal.
    static std::optional<PortOpenFailure> whyNotAPort(const QString &path, const QList<quint64> &consoles = {});
    void release();

    // After the port object opened its own descriptor: checks that it reached the claimed device
    // (a link may have changed meanwhile) and puts the terminal into exclusive mode.
    bool adopt(const QSerialPort &port);
    // Before the port object closes: leaves exclusive mode, which a pseudo-terminal whose far
    // side stays open would otherwise keep.
    static void leaveExclusiveMode(const QSerialPort &port);

    // Who else holds the claimed port, joined by ", ": the live process a lock file names, as
    // "name (PID n)", then the names of the programs other than this one that have the device
    // open, of those whose open descriptors this user may read (all of them for root), or that
    // hold a lock on it. A program that also holds a pseudo-terminal's master side is its far
    // end, not a holder.
    QString holders() const;

private:
    int m_fd = -1;
    quint64 m_device = 0;
    QString m_path;
};
