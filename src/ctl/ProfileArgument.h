#pragma once

#include "SettingCommands.h"

#include <QList>
#include <QString>
#include <QStringList>

// The PROFILE that apply and provision take, read and checked whole before anything is sent: a
// file, or standard input for "-". Each line must go out as one send.
struct ProfileArgument
{
    QList<Setting> settings;
    QStringList names; // each setting with its line, as reports name it
    int exitStatus = 0; // not 0 when the profile cannot be used; why is said on standard error
};

ProfileArgument readProfileArgument(const QString &path);
