#pragma once

#include <QByteArray>
#include <QList>

// The command catalogue "varnoxcmd.txt" pairs readable setting names with the decoder command
// texts that select them. The file is a list of comma-separated items; each item is one row of the
// settings grid: "setting;command", split at the first ";". An item without ";" is no entry but
// still takes its row, so the rows after it keep their numbers. Bytes stay as they are (8-bit
// text); the caller decides how to show them.

inline constexpr char CommandCatalogueFileName[] = "varnoxcmd.txt";
// Items after this many are not read.
inline constexpr int MaxCatalogueItems = 9000;

struct CatalogueRow
{
    bool isEntry = false; // false: the item had no ";", the row stays empty
    QByteArray setting;
    QByteArray command;

    friend bool operator==(const CatalogueRow &, const CatalogueRow &) = default;
};

// One row per item, in file order, at most maxItems rows. An item ends at a comma or a line end
// (CR LF, LF or CR); blanks in front of it are skipped; an item that starts with a double quote
// runs to the next double quote (commas and line ends included), the quotes dropped, and whatever
// follows the closing quote up to the next comma or line end is ignored.
QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems = MaxCatalogueItems);
