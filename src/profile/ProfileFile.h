#pragma once

#include "Profile.h"

#include <QDateTime>
#include <QList>
#include <QString>

// A profile file read and checked, or why it cannot be used, in words naming the file (and the
// line) for the user.
struct ProfileFile
{
    QList<ProfileLine> lines;
    QDateTime modified;
    QString error;
    int badLine = 0;         // the line refused, 0 when none was
    bool badProfile = false; // read, but refused: a bad line, too long, nothing set
    bool isGood() const { return error.isEmpty(); }
};

// What a front end asks of a profile beyond the checks every profile has.
struct ProfileReading
{
    // "-" is standard input, named "standard input" in the words, as a command line takes it.
    bool dashIsStandardInput = false;
    // Each line goes out as one send, so nothing may follow a command that restarts the line or
    // takes the scanner off it (lineChangeRefusal); a setup sheet's lines are scanned one by one.
    bool oneSendPerLine = false;
};

ProfileFile readProfileFile(const QString &path, ProfileReading reading = {});
