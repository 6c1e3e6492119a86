#pragma once

#include "BarcodeSymbol.h"
#include "Profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a setup sheet says: a profile's commands as configuration symbols, one symbol a command
// in the order a scanner must read them, each captioned with the setting it belongs to.
struct SheetEntry
{
    int number = 0;       // the reading order, counted from 1 over the whole sheet
    int profileLine = 0;  // the profile's line the command comes from
    QString setting;      // the setting in words: prefix "Z-"
    int part = 1;         // this command's place among its setting's commands
    int parts = 1;
    QByteArray command;   // the decoder command text the symbol carries
    std::optional<QString> warning; // for a command that takes the scanner off its interface
    BarcodeSymbol symbol;

    // "prefix "Z-": 1 of 3", or the setting alone when it takes one command.
    QString caption() const;
};

struct SetupSheet
{
    QString title;       // the profile's name
    QDateTime madeAt;    // when the profile was written
    QList<SheetEntry> entries;

    // The first symbol that could not be encoded, with the reason; nothing when all are good.
    std::optional<QString> encodingError() const;
};

// The sheet of a checked profile. Places that only pause between frames carry no symbol: a
// scanner reading paper needs no pause.
SetupSheet setupSheetFromProfile(const QString &title, const QDateTime &madeAt,
                                 const QList<ProfileLine> &lines);

// A setting as a person reads it: prefix "Z-", minimum length of Code 39: 6.
QString settingInWords(const Setting &setting);
