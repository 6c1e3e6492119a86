#include "ScanLines.h"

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
        m_line.reserve(m_line.size() + end + 2);
        m_line.append(bytes.first(end + 1)).append('\n');
        entries.append(std::exchange(m_line, {}));
        m_afterCodeEnd = true;
        bytes = bytes.sliced(end + 1);
    }
    return entries;
}
