#include "CommandCatalogue.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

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
    while (pos < bytes.size() && bytes[pos] != ',' && !isLineEnd(bytes[pos]))
        ++pos;
    return pos;
}

CatalogueRow rowFromItem(const QByteArray &item)
{
    const qsizetype semicolon = item.indexOf(';');
    if (semicolon < 0)
        return {};
    return {true, item.left(semicolon), item.mid(semicolon + 1)};
}

} // namespace

QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems)
{
    QList<CatalogueRow> rows;
    qsizetype pos = 0;
    while (pos < bytes.size() && rows.size() < maxItems) {
        while (pos < bytes.size() && isBlank(bytes[pos]))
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
        rows.append(rowFromItem(item));
    }
    return rows;
}
