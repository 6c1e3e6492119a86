#include "PortClaim.h"

#include "DeviceKind.h"
#include "PortHolderSearch.h"
#include "PortLockFiles.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <cerrno>
#include <cstring>

namespace {

using Reason = PortOpenFailure::Reason;

QString tr(const char *text)
{
    return QCoreApplication::translate("PortOpenFailure", text);
}

// The holders as a refusal's detail names them.
QString holderList(const QList<PortHolder> &holders)
{
    QStringList names;
    for (const PortHolder &holder : holders) {
        if (holder.keepsLockFile)
            names << (holder.program.isEmpty() ? tr("process %1").arg(holder.pid)
                                               : tr("%1 (PID %2)").arg(holder.program).arg(holder.pid));
        else if (!names.contains(holder.program))
            names << holder.program;
    }
    return names.join(u", ");
}

// Why the system refused the path with error; kind is what it leads to, as far as known.
PortOpenFailure refusal(int error, const QString &path, const DeviceKind &kind)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
        return {Reason::NoSuchPort, path};
    case EACCES:
    case EPERM:
        return {Reason::PermissionDenied, path, groupName(kind.accessGroup)};
    case EBUSY:
    case EWOULDBLOCK:
        return {Reason::HeldByOther, path, holderList(PortHolderSearch::find(path, kind.device))};
    default:
        return {Reason::SystemError, path, QString::fromLocal8Bit(std::strerror(error))};
    }
}

// Why what the path leads to is no port to open.
std::optional<PortOpenFailure> refusalOf(const DeviceKind &kind, const QString &path)
{
    switch (kind.kind) {
    case DeviceKind::Kind::Unreachable:
        return refusal(kind.error, path, kind);
    case DeviceKind::Kind::SystemConsole:
        return PortOpenFailure{Reason::SystemConsole, path};
    case DeviceKind::Kind::NotAPort:
        return PortOpenFailure{Reason::NotSerialPort, path};
    case DeviceKind::Kind::Port:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<PortOpenFailure> PortClaim::whyNotAPort(const QString &path, const QList<quint64> &consoles)
{
    return refusalOf(deviceKind(path, consoles), path);
}

std::optional<PortOpenFailure> PortClaim::claim(const QString &path, const QList<quint64> &consoles)
{
    release();
    const DeviceKind kind = deviceKind(path, consoles);
    if (std::optional<PortOpenFailure> notAPort = refusalOf(kind, path))
        return notAPort;
    // A program that keeps a lock file for the port holds it, even while it has the device
    // closed, and opening the device could already change its lines for that program.
    const std::optional<qint64> lockOwner = PortLockFiles::liveOwner(path);
    if (lockOwner)
        return PortOpenFailure{Reason::HeldByOther, path, holderList(holdersOf(path, kind.device, lockOwner))};
    if (const std::optional<PortLock::Refusal> refused = m_lock.take(path, kind.device)) {
        if (refused->notThatTerminal)
            return PortOpenFailure{Reason::NotSerialPort, path};
        return refusal(refused->error, path, kind);
    }
    // A program that reads the port without locking it would take a share of the scanned codes.
    // This also refuses a port a holder put in exclusive mode, which root opens regardless, while
    // a pseudo-terminal left in that mode by a holder that died is taken.
    const QList<PortHolder> others = holdersOf(path, kind.device, lockOwner);
    if (!others.isEmpty()) {
        m_lock.release();
        return PortOpenFailure{Reason::HeldByOther, path, holderList(others)};
    }
    m_device = kind.device;
    m_path = path;
    return std::nullopt;
}

QList<PortHolder> PortClaim::holdersOf(const QString &path, quint64 device, std::optional<qint64> lockOwner)
{
    QList<PortHolder> holders;
    if (path == m_refused.path && device == m_refused.device && !m_refused.holders.isEmpty())
        holders = PortHolderSearch::findAmong(m_refused.holders, path, device, lockOwner);
    // The lock file's owner alone is no reason to skip the search for the others.
    if (holders.size() <= (lockOwner ? 1 : 0))
        holders = PortHolderSearch::find(path, device, lockOwner);
    m_refused = {path, device, {}};
    for (const PortHolder &holder : std::as_const(holders))
        m_refused.holders << holder.pid;
    return holders;
}

void PortClaim::release()
{
    m_lock.release();
    m_device = 0;
    m_path.clear();
}

bool PortClaim::adopt(const QSerialPort &port)
{
    return PortLock::adopt(qintptr(port.handle()), m_device);
}

void PortClaim::leaveExclusiveMode(const QSerialPort &port)
{
    PortLock::leaveExclusiveMode(qintptr(port.handle()));
}

QString PortClaim::holders() const
{
    return holderList(PortHolderSearch::find(m_path, m_device));
}

