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

QByteArray dataFileBlock(const QByteArray &listBytes)
{
    QByteArray block = listBytes;
    if (block.endsWith(LF))
        block.chop(1);
    block.append("\r\n");
    return block;
}

std::optional<QByteArray> typedListBytes(const QString &rawText)
{
    QByteArray bytes;
    bytes.reserve(rawText.size() + rawText.size() / 8);
    for (const QChar ch : rawText) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QLatin1Char('\n'))
            bytes.append("\r\n");
        else if (ch.unicode() <= 0xFF)
            bytes.append(char(ch.unicode()));
        else
            return std::nullopt;
    }
    return bytes;
}
