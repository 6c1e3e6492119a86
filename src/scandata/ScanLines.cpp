#include "ScanLines.h"

#include <utility>

namespace {
constexpr char CR = '\r';
constexpr char LF = '\n';
} // namespace

QList<QByteArray> ScanLineAssembler::feed(QByteArrayView bytes)
{
    QList<QByteArray> entries;
    for (const char c : bytes) {
        const bool followsCodeEnd = m_afterCodeEnd;
        m_afterCodeEnd = false;
        if (c == LF && followsCodeEnd)
            continue;
        m_line.append(c);
        if (c == CR) {
            m_line.append(LF);
            entries.append(std::exchange(m_line, {}));
            m_afterCodeEnd = true;
        }
    }
    return entries;
}
