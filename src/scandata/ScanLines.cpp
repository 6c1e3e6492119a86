#include "ScanLines.h"

#include <utility>

QList<QByteArray> ScanLineAssembler::feed(QByteArrayView bytes)
{
    QList<QByteArray> entries;
    for (const char c : bytes) {
        const bool followsCodeEnd = std::exchange(m_afterCodeEnd, false);
        if (c == '\n' && followsCodeEnd)
            continue;
        m_line.append(c);
        if (c == '\r') {
            m_line.append('\n');
            entries.append(std::exchange(m_line, {}));
            m_afterCodeEnd = true;
        }
    }
    return entries;
}
