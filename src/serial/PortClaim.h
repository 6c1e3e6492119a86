#pragma once

#include "PortHolderSearch.h"
#include "PortLock.h"

#include <QList>
#include <QString>

#include <optional>

class QSerialPort;

// Why a port did not open, for the front end to tell the user in its own words. The reason decides
// the advice; the detail carries what the advice names: the device's group for PermissionDenied
// (empty where none grants access), the programs holding the port for HeldByOther (joined by
// ", ": the one a lock file names as "name (PID n)", to tell it among others of its name, then the
// others' names, each once; empty where none can be seen), the system's own text for SystemError,
// the device folder for OutsideDeviceFolder.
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

// Takes a device for this program alone before the serial port object opens it, so that nothing
// that is not a serial port, and no port another program holds, is ever configured. claim() opens
// nothing but a port of its kind (DeviceKind) and no port a live process's lock file names
// (PortLockFiles); it locks it (PortLock) and refuses it while any other process it can see has
// it open, locked or not (PortHolderSearch), searching for them once. Elsewhere than on a POSIX
// system the port's own open decides.
class PortClaim
{
public:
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

    // Who else holds the claimed port (PortHolderSearch::find), named as in a refusal's detail.
    QString holders() const;

private:
    // Who holds the port: while the holders of the last refusal of this same port still hold it,
    // only they are looked at again, so a claim retried while the user closes another program
    // does not read every process's descriptors each time.
    QList<PortHolder> holdersOf(const QString &path, quint64 device, std::optional<qint64> lockOwner);

    PortLock m_lock;
    quint64 m_device = 0;
    QString m_path;
    struct Refused
    {
        QString path;
        quint64 device = 0;
        QList<qint64> holders;
    } m_refused;
};
