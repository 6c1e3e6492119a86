#include "CommandCatalogue.h"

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

} // namespace

QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems)
{
    QList<CatalogueRow> rows;
    qsizetype pos = 0;
    while (pos < bytes.size() && rows.size() < maxItems) {
        while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t'))
            ++pos;

        QByteArray item;
        if (pos < bytes.size() && bytes[pos] == '"') {
            qsizetype close = bytes.indexOf('"', pos + 1);
            if (close < 0)
                close = bytes.size();
            item = bytes.mid(pos + 1, close - pos - 1);
            pos = findDelimiter(bytes, qMin(close + 1, bytes.size()));
        } else {
            const qsizetype end = findDelimiter(bytes, pos);
            item = bytes.mid(pos, end - pos);
            pos = end;
        }
        pos = skipDelimiter(bytes, pos);
        const qsizetype semicolon = item.indexOf(';');
        rows.append(semicolon < 0
                        ? CatalogueRow{}
                        : CatalogueRow{true, item.left(semicolon), item.mid(semicolon + 1)});
    }
    return rows;
}
