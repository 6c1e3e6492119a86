#pragma once

#include "SetupSheet.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

// Where everything of a setup sheet goes, in millimetres from the paper's top left corner, page by
// page. One column, one symbol a row, in reading order: a scanner's line finds one symbol at a
// time, and the sheet reads top to bottom like the list it is.
struct PlacedEntry
{
    int entry = 0;   // index into SetupSheet::entries
    QRectF number;   // the reading number, large, left of the symbol
    QRectF caption;  // the setting in words and the profile line
    QRectF warning;  // the interface warning; empty for other commands
    QRectF symbol;   // the bars with their quiet zones: nothing else is drawn there
    QRectF bars;
    QRectF text;     // the command text under the bars
};

struct SheetPage
{
    QList<PlacedEntry> entries;
};

struct SheetLayout
{
    // One module is 1/60 inch: whole dots on 300 and 600 dpi printers, so a printer does not round
    // some bars thicker than others, and wide enough for a handheld scanner at arm's length.
    static constexpr double ModuleMm = 25.4 / 60;
    // Code 128 asks for at least ten modules of light space either side of the bars.
    static constexpr int QuietModules = 10;
    static constexpr double BarsHeightMm = 10;
    static constexpr double MinimumMarginMm = 12;

    QSizeF paper;
    QRectF header;
    QRectF footer;
    double moduleMm = ModuleMm; // smaller only when the widest symbol would not fit across
    QList<SheetPage> pages;
};

// Lays the sheet out on paper of the given size; margins are at least MinimumMarginMm and at least
// the ones given (a printer's unprintable edge). An entry never straddles two pages.
SheetLayout layOutSheet(const SetupSheet &sheet, const QSizeF &paperMm,
                        const QMarginsF &marginsMm = QMarginsF());
