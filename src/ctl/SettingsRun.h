#pragma once

#include "SettingCommands.h"

#include <QList>
#include <QString>
#include <QStringList>

// Connects, sends the settings one after another and reports each on standard output; names says
// each setting in the reports ("line 4: min-length code39 6"), its own words when empty. The
// result is the exit status.
int sendSettings(const QString &portName, const QList<Setting> &settings, const QStringList &names);
