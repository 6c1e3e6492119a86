#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// The command catalogue pairs setting names with the decoder commands that select them: a list of
// comma-separated items, each one row of the settings grid, "setting;command" split at the first
// ";". An item without ";" still takes its row, so the rows after it keep their numbers. Bytes
// stay as they are; the caller decides how to show them.

inline constexpr char CommandCatalogueFileName[] = "varnoxcmd.txt";
// Items after this many are not read.
inline constexpr int MaxCatalogueItems = 9000;
// A catalogue's items end long before this; a file whose first items do not is read no further.
inline constexpr qsizetype MaxCatalogueBytes = 16 * 1024 * 1024;

struct CatalogueRow
{
    bool isEntry = false; // false: the item had no ";", the row stays empty
    QByteArray setting;
    QByteArray command;

    friend bool operator==(const CatalogueRow &, const CatalogueRow &) = default;
};

// One row per item, at most maxItems. A UTF-8 byte-order mark at the start is skipped. An item
// ends at a comma or a line end (CR LF, LF or CR), the blanks before it skipped; one that starts
// with a double quote runs to the next one (commas and line ends included) and whatever follows it
// up to the next comma or line end is dropped.
QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems = MaxCatalogueItems);

// What reading the catalogue file gave: the bytes its rows are read from, and what to tell the
// user when the file was not read, or not whole.
struct CatalogueFile
{
    Q_DECLARE_TR_FUNCTIONS(CatalogueFile)

public:
    QByteArray bytes;
    QString notice; // empty when the file was read as far as its items go, or is not there
};

// Reads the catalogue file as far as its first maxItems items go, and never more than maxBytes.
// Only a regular file with stored text is read: anything else (a folder, a named pipe, a device,
// the system's /proc and /sys files) is refused unopened or unread, and no read waits. A file
// that is not there gives no bytes and no notice. When maxBytes end in the middle of the items,
// only the whole items before that point are kept.
CatalogueFile readCatalogueFile(const QString &path, int maxItems = MaxCatalogueItems,
                                qsizetype maxBytes = MaxCatalogueBytes);
