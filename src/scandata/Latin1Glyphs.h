#pragma once

#include <QByteArrayView>
#include <QGlyphRun>
#include <QRawFont>

#include <array>
#include <optional>

class QFont;

// Each Latin-1 character's glyph in one font, looked up once. A row of a code is then laid out
// from the table and the font's kerning instead of being itemized and shaped anew every time it
// is drawn, which for a short code cost more than drawing its glyphs.
class Latin1Glyphs
{
public:
    explicit Latin1Glyphs(const QFont &font);

    // The bytes' glyphs from x 0 on the baseline; none when a byte has no glyph of its own in the
    // font (a control character, or one the font lacks): such text needs the full text layout.
    std::optional<QGlyphRun> run(QByteArrayView bytes) const;

private:
    QRawFont m_font;
    std::array<quint32, 256> m_glyph {};
    std::array<bool, 256> m_drawable {};
};
