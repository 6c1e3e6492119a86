#include "ScanLines.h"

#include <algorithm>
#include <utility>

QList<QByteArray> ScanLineAssembler::feed(QByteArrayView bytes)
{
    QList<QByteArray> entries;
    while (!bytes.isEmpty()) {
        if (std::exchange(m_afterCodeEnd, false) && bytes.front() == '\n') {
            bytes = bytes.sliced(1);
            continue;
        }
        // Taken a code at a time: a flood of stored codes comes in reads of thousands of bytes.
        const qsizetype end = bytes.indexOf('\r');
        if (end < 0) {
            m_line += bytes;
            break;
        }
        // Made in one allocation: a flood makes thousands.
        QByteArray entry(m_line.size() + end + 2, Qt::Uninitialized);
        char *out = std::copy(m_line.cbegin(), m_line.cend(), entry.data());
        out = std::copy_n(bytes.data(), end + 1, out);
        *out = '\n';
        m_line.clear();
        entries.append(std::move(entry));
        m_afterCodeEnd = true;
        bytes = bytes.sliced(end + 1);
    }
    return entries;
}
