// Where the system tells nothing of devices, their drivers and who has them open, every path is a
// port to try, and the port's own open decides; only a lock file names a holder.

#include "DeviceKind.h"
#include "PortHolderSearch.h"
#include "PortLock.h"
#include "PortLockFiles.h"

DeviceKind deviceKind(const QString &path, const QList<quint64> &consoles)
{
    Q_UNUSED(path);
    Q_UNUSED(consoles);
    return {DeviceKind::Kind::Port};
}

QString groupName(quint32 group)
{
    Q_UNUSED(group);
    return {};
}

QString currentUserName()
{
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QStringLiteral("$USER") : user;
}

PortLock::~PortLock() = default;

std::optional<PortLock::Refusal> PortLock::take(const QString &path, quint64 device)
{
    Q_UNUSED(path);
    Q_UNUSED(device);
    return std::nullopt;
}

void PortLock::release() {}

bool PortLock::adopt(qintptr handle, quint64 device)
{
    Q_UNUSED(handle);
    Q_UNUSED(device);
    return true;
}

void PortLock::leaveExclusiveMode(qintptr handle)
{
    Q_UNUSED(handle);
}

namespace PortHolderSearch {

QList<PortHolder> find(const QString &path, quint64 device)
{
    return find(path, device, PortLockFiles::liveOwner(path));
}

QList<PortHolder> find(const QString &path, quint64 device, std::optional<qint64> lockOwner)
{
    Q_UNUSED(path);
    Q_UNUSED(device);
    if (!lockOwner)
        return {};
    return {PortHolder{*lockOwner, QString(), true}};
}

QList<PortHolder> findAmong(const QList<qint64> &among, const QString &path, quint64 device,
                            std::optional<qint64> lockOwner)
{
    Q_UNUSED(among);
    return find(path, device, lockOwner);
}

} // namespace PortHolderSearch
