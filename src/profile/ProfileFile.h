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
    bool badProfile = false; // read, but refused: a bad line, too long, nothing set
    bool isGood() const { return error.isEmpty(); }
};
ProfileFile readProfileFile(const QString &path);
