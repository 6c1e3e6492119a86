#include "CommandCatalogue.h"

#include "FileKinds.h"

namespace {

// Steps over the delimiter at pos (a comma or one line end, CR LF counting as one).
qsizetype skipDelimiter(const QByteArray &bytes, qsizetype pos)
{
    if (pos >= bytes.size())
        return pos;
    if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

qsizetype findDelimiter(const QByteArray &bytes, qsizetype pos)
{
    while (pos < bytes.size() && bytes[pos] != ',' && bytes[pos] != '\r' && bytes[pos] != '\n')
        ++pos;
    return pos;
}

// A file saved as UTF-8 by an editor may start with a byte-order mark; it belongs to no item.
qsizetype firstItemStart(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

struct ItemSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The item that starts at pos; pos moves onto the delimiter that ends it (the end of the bytes
// when none does).
ItemSpan nextItem(const QByteArray &bytes, qsizetype &pos)
{
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t'))
        ++pos;
    if (pos < bytes.size() && bytes[pos] == '"') {
        qsizetype close = bytes.indexOf('"', pos + 1);
        if (close < 0)
            close = bytes.size();
        const ItemSpan item{pos + 1, close};
        pos = findDelimiter(bytes, qMin(close + 1, bytes.size()));
        return item;
    }
    const ItemSpan item{pos, findDelimiter(bytes, pos)};
    pos = item.end;
    return item;
}

// Where the bytes of the first maxItems items end, counting only items a delimiter has ended;
// nothing when fewer are complete (more bytes may complete them). lastComplete is where the last
// complete item ends either way.
std::optional<qsizetype> itemsEnd(const QByteArray &bytes, int maxItems, qsizetype &lastComplete)
{
    qsizetype pos = firstItemStart(bytes);
    lastComplete = 0;
    for (int items = 0; items < maxItems; ++items) {
        if (pos >= bytes.size())
            return std::nullopt;
        nextItem(bytes, pos);
        if (pos >= bytes.size())
            return std::nullopt;
        pos = skipDelimiter(bytes, pos);
        lastComplete = pos;
    }
    return pos;
}

CatalogueFile refused(const QString &reason)
{
    return {{}, CatalogueFile::tr("%1 was not read: %2.")
                    .arg(QString::fromLatin1(CommandCatalogueFileName), reason)};
}

} // namespace

QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems)
{
    QList<CatalogueRow> rows;
    qsizetype pos = firstItemStart(bytes);
    while (pos < bytes.size() && rows.size() < maxItems) {
        const ItemSpan span = nextItem(bytes, pos);
        const QByteArray item = bytes.mid(span.begin, span.end - span.begin);
        pos = skipDelimiter(bytes, pos);
        const qsizetype semicolon = item.indexOf(';');
        rows.append(semicolon < 0
                        ? CatalogueRow{}
                        : CatalogueRow{true, item.left(semicolon), item.mid(semicolon + 1)});
    }
    return rows;
}

CatalogueFile readCatalogueFile(const QString &path, int maxItems, qsizetype maxBytes)
{
    const std::string name = platformPath(path);
    // Decided before anything is opened: opening a named pipe or a device can wait, or act on it.
    const platform::KindOf there = platform::kindOf(name);
    if (there.error != 0)
        return refused(systemErrorText(there.error));
    if (there.kind == platform::FileKind::Missing)
        return {}; // no catalogue: the grid stays empty
    if (std::optional<QString> why = whyNotARegularFile(there.kind))
        return refused(*why);
    if (platform::isSystemFile(name))
        return refused(*whyNotARegularFile(platform::FileKind::SystemFile));

    platform::FileReader file;
    platform::FileKind opened = platform::FileKind::Regular;
    if (const int error = file.open(name, opened))
        return refused(systemErrorText(error));
    // The name may have changed since it was looked at.
    std::optional<QString> failure = whyNotARegularFile(opened);

    // Read in growing pieces, each time checking whether the items needed are all there, so a
    // large file is read no further than they go.
    QByteArray bytes;
    QString cutShort;
    qsizetype piece = 64 * 1024;
    bool atEnd = false;
    while (!failure && !atEnd && bytes.size() < maxBytes) {
        const qsizetype start = bytes.size();
        const qsizetype want = qMin(piece, maxBytes - start);
        bytes.resize(start + want);
        qsizetype got = 0;
        while (got < want) {
            const platform::FileReader::Read read =
                file.read(bytes.data() + start + got, std::size_t(want - got));
            if (read.error != 0) {
                failure = read.wouldWait
                    ? CatalogueFile::tr("it gives its text only as it comes, not as a file does")
                    : systemErrorText(read.error);
                break;
            }
            if (read.count == 0) {
                atEnd = true;
                break;
            }
            got += read.count;
        }
        bytes.resize(start + got);
        qsizetype lastComplete = 0;
        if (const std::optional<qsizetype> end = itemsEnd(bytes, maxItems, lastComplete)) {
            bytes.truncate(*end);
            atEnd = true;
        } else if (!atEnd && bytes.size() >= maxBytes && !file.endsHere()) {
            // An item cut by the limit could send half a command: only whole items are kept.
            bytes.truncate(lastComplete);
            cutShort = CatalogueFile::tr("%1 was read only as far as its first %2 MB; the settings "
                                         "after that are left out.")
                           .arg(QString::fromLatin1(CommandCatalogueFileName))
                           .arg(maxBytes / (1024 * 1024));
            break;
        }
        piece *= 2;
    }
    if (failure)
        return refused(*failure);
    return {bytes, cutShort};
}
