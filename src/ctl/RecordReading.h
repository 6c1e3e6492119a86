#pragma once

#include "KnownSettings.h"
#include "PortIdentity.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QCommandLineOption;

// What show, history and export share: the record of sends read for the scanner on a port, and
// their results written.

// The device the port name stands for, as a send to it would have been recorded: by its USB
// identity where the system tells it, else by its name. The port is not opened.
PortIdentity deviceOfPort(const QString &port);

// The known settings of the scanner on the port, or the exit status of a record that cannot be
// read, its reason told on standard error.
std::optional<KnownSettings> knownSettingsOf(const QString &port, int &status);

QString utc(const QDateTime &at);

// The exit status of results written, or not written because their reader has gone.
int writeStatus(bool written);

// show's and history's --json.
const QCommandLineOption &recordJsonOption();
