/*
 * Turns reads of any size into complete entries. feed puts the tail kept in m_line before the new
 * bytes and keeps whatever follows the last CR for the next call; m_afterCodeEnd remembers that a
 * read ended on a CR, whose line feed may open the next one. splitEntries cuts the result apart
 * again.
 */
#include "ScanLines.h"

#include <utility>

QByteArray ScanLineAssembler::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    // After "AB\r" the entry already has its line feed, so the "\n" opening the next read is
    // dropped; the flag lasts for one non-empty read.
    if (std::exchange(m_afterCodeEnd, false) && bytes.front() == '\n')
        bytes = bytes.sliced(1);
    const qsizetype lastCr = bytes.lastIndexOf('\r');
    if (lastCr < 0) {
        m_line += bytes;
        return {};
    }
    const auto hasLineFeed = [&](qsizetype cr) { return cr + 1 < bytes.size() && bytes[cr + 1] == '\n'; };
    // Codes that came with CR LF are already their entries: they are copied in runs, and only a CR
    // without its LF breaks a run.
    QByteArray entries;
    entries.reserve(m_line.size() + lastCr + 2);
    entries += std::exchange(m_line, {});
    qsizetype copied = 0;
    for (qsizetype cr = bytes.indexOf('\r'); cr >= 0; cr = bytes.indexOf('\r', cr + 1)) {
        if (hasLineFeed(cr))
            continue;
        entries += bytes.sliced(copied, cr + 1 - copied);
        entries += '\n';
        copied = cr + 1;
    }
    const qsizetype end = hasLineFeed(lastCr) ? lastCr + 2 : lastCr + 1;
    entries += bytes.sliced(copied, end - copied);
    m_line = bytes.sliced(end).toByteArray();
    m_afterCodeEnd = lastCr + 1 == bytes.size();
    return entries;
}

QList<QByteArrayView> splitEntries(QByteArrayView entries)
{
    QList<QByteArrayView> views;
    for (qsizetype start = 0, cr; (cr = entries.indexOf('\r', start)) >= 0; start = cr + 2)
        views.append(entries.sliced(start, cr + 2 - start));
    return views;
}
