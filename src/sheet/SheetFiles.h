#pragma once

#include "SetupSheet.h"

#include <QPageSize>
#include <QString>
#include <QStringList>

#include <optional>

// A4, or Letter where the locale measures in US units.
QPageSize localePageSize();

// The files a sheet is written to, by the extension of path: a PDF holds every page; PNG (at
// PngDotsPerInch) and SVG hold one page each, so page 2 goes to "name-2.png" beside "name.png".
struct SheetFiles
{
    static constexpr int PngDotsPerInch = 300;

    QStringList written;
    QString error;   // why nothing more was written; empty when all went well
    bool unknownFormat = false;
};
SheetFiles writeSheetFiles(const SetupSheet &sheet, const QPageSize &pageSize, const QString &path);
