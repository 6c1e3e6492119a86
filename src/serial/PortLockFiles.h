#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The lock files serial programs leave for a port they hold: LCK..name in the system's lock
// folder. The first line is the owner's process id, in ten columns and a newline as the older
// programs write it, or alone; the serial port object writes the program and the host after it.
namespace PortLockFiles {

// The folders such files are kept in.
QStringList defaultFolders();

// The names a lock file for the port at path may have: the serial port object's (the path without
// /dev/, with its slashes as underscores) and the device's own file name for a path in /dev, for
// the path as given and for the device it leads to.
QStringList namesFor(const QString &path);

// The process that a lock file for the port names, when that process lives and is not this one:
// the port is then held. A file whose process is gone, or that names a program other than the
// one now running under its process id, is stale, and the port's own open takes it over. A file
// whose first line is no process id is left to the port's own open too.
std::optional<qint64> liveOwner(const QString &path, const QStringList &folders = defaultFolders());

} // namespace PortLockFiles
