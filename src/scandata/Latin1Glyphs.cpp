/*
 * Fills a 256-entry glyph table once per font, then builds glyph runs from it by adding up kerned
 * advances. An invalid font leaves every entry undrawable, so run() returns none for any non-empty
 * text.
 */
#include "Latin1Glyphs.h"

#include <QFont>

Latin1Glyphs::Latin1Glyphs(const QFont &font) : m_font(QRawFont::fromFont(font))
{
    if (!m_font.isValid())
        return;
    for (int code = 0; code < 256; ++code) {
        const QChar character(code);
        if (!character.isPrint() || !m_font.supportsCharacter(character))
            continue;
        const QList<quint32> glyphs = m_font.glyphIndexesForString(QString(character));
        // Glyph 0 is the font's missing-glyph box, so such a character stays undrawable.
        if (glyphs.size() != 1 || glyphs.first() == 0)
            continue;
        m_glyph[code] = glyphs.first();
        m_drawable[code] = true;
    }
}

std::optional<QGlyphRun> Latin1Glyphs::run(QByteArrayView bytes) const
{
    QList<quint32> glyphs;
    glyphs.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, byte 0xE9 would be -23 and index outside the tables.
        const auto code = static_cast<unsigned char>(byte);
        if (!m_drawable[code])
            return std::nullopt;
        glyphs.append(m_glyph[code]);
    }
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    QPointF at;
    for (const QPointF &advance : advances) {
        // The position is taken before its own advance is added: advances 7 and 5 give x 0 and 7.
        positions.append(at);
        at += advance;
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}
