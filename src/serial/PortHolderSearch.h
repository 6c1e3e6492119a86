#pragma once

#include <QList>
#include <QString>

#include <optional>

// A program that holds a port: by the lock file it keeps for it, or by a descriptor of the device
// it has open or locked.
struct PortHolder
{
    qint64 pid = 0;
    QString program; // as the system names it; empty where it cannot be read (a lock file's owner)
    bool keepsLockFile = false;

    bool operator==(const PortHolder &) const = default;
};

namespace PortHolderSearch {

// Who else holds the port at path, whose device number is device: the live process that a lock
// file names first (PortLockFiles), then the processes other than this one that have the device
// open, of those whose descriptors this user may read (all of them for root), or that hold a lock
// on it. A program that also holds a pseudo-terminal's master side is its far end, not a holder;
// one that only passes this program's descriptor on (a wrapper, the shell running a script) is
// not one either, nor one that ended while it was looked at. One search of every process's
// descriptors; names are read only for the holders.
QList<PortHolder> find(const QString &path, quint64 device);
// The same, with the lock file's owner already known.
QList<PortHolder> find(const QString &path, quint64 device, std::optional<qint64> lockOwner);
// The same among the given processes only: whether those that held the port still do costs their
// descriptors, not every process's.
QList<PortHolder> findAmong(const QList<qint64> &among, const QString &path, quint64 device,
                            std::optional<qint64> lockOwner);

} // namespace PortHolderSearch
