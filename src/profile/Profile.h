#pragma once

#include "SettingCommands.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A profile: the settings for a scanner, one command a line as it would follow "varnoxctl" on the
// command line, without --port ("prefix 5A 2D", "min-length code39 6", "send 000603"). A # that
// starts a word begins a comment; blank lines are skipped; a word holding blanks goes in double
// quotes. The whole text is checked before anything is sent, so a bad line refuses it all.

struct ProfileLine
{
    int number = 0; // counted from 1
    Setting setting;
};

struct ProfileOrRefusal
{
    QList<ProfileLine> lines;
    int badLine = 0;  // the line refused, 0 when the profile is good
    QString refusal;  // why
    bool isRefused() const { return badLine != 0; }
};

ProfileOrRefusal parseProfile(const QByteArray &text);
