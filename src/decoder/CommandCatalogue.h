#pragma once

#include <QByteArray>
#include <QList>

// The command catalogue pairs setting names with the decoder commands that select them: a list of
// comma-separated items, each one row of the settings grid, "setting;command" split at the first
// ";". An item without ";" still takes its row, so the rows after it keep their numbers. Bytes
// stay as they are; the caller decides how to show them.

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

// One row per item, at most maxItems. An item ends at a comma or a line end (CR LF, LF or CR), the
// blanks before it skipped; one that starts with a double quote runs to the next one (commas and
// line ends included) and whatever follows it up to the next comma or line end is dropped.
QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems = MaxCatalogueItems);
