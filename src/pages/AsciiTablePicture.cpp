#include "AsciiTablePicture.h"

#include "AsciiTable.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal GroupWidth = qreal(AsciiTablePicture::NaturalWidth) / 4;
constexpr qreal HexWidth = 44;
constexpr qreal DecimalWidth = 64;
constexpr qreal CharacterWidth = GroupWidth - HexWidth - DecimalWidth;
constexpr qreal TextInset = 6;
constexpr qreal Border = 2;

const QColor HeaderFill(200, 200, 200);
const QColor StripeFill(240, 240, 240);
const QColor RuleColour(150, 150, 150);

// How far above and below the baseline the characters the table draws reach: every cell is made
// of printable ASCII characters and blanks.
QRectF inkExtent(const QFont &font)
{
    const QFontMetricsF metrics(font);
    QRectF extent;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        extent |= metrics.boundingRect(QChar(c));
    return extent;
}

// Draws the table into the natural area of the painter's coordinates.
void paintTable(QPainter &painter)
{
    const QList<AsciiColumnGroup> groups = asciiColumnGroups();
    int longest = 0;
    for (const AsciiColumnGroup &group : groups)
        longest = std::max(longest, group.last - group.first + 1);
    // One header line above the longest group fills the height.
    const qreal lineHeight = qreal(AsciiTablePicture::NaturalHeight) / (longest + 1);

    painter.fillRect(QRectF(0, 0, AsciiTablePicture::NaturalWidth, AsciiTablePicture::NaturalHeight), Qt::white);

    // The largest font whose characters fit a line with a pixel to spare, so that no glyph, not
    // even the underscore at the bottom of the descent, reaches into the next row.
    QFont font(QStringLiteral("Sans Serif"));
    QFont bold = font;
    bold.setBold(true);
    for (int pixelSize = qFloor(lineHeight); pixelSize > 1; --pixelSize) {
        font.setPixelSize(pixelSize);
        bold.setPixelSize(pixelSize);
        if (inkExtent(bold).united(inkExtent(font)).height() <= lineHeight - 1)
            break;
    }
    const QRectF ink = inkExtent(font);
    const QRectF boldInk = inkExtent(bold);

    // The characters' reach centred on the line.
    const auto drawCell = [&](qreal x, qreal top, qreal w, const QString &text, Qt::Alignment align) {
        const QFontMetricsF metrics(painter.font());
        const QRectF &reach = painter.font().bold() ? boldInk : ink;
        const qreal baseline = top + (lineHeight - reach.height()) / 2 - reach.top();
        const qreal left = align & Qt::AlignHCenter ? x + (w - metrics.horizontalAdvance(text)) / 2
                                                    : x + TextInset;
        painter.drawText(QPointF(left, baseline), text);
    };

    // Fills first, then text, so a stripe never covers the row above it.
    for (int g = 0; g < groups.size(); ++g) {
        const qreal left = g * GroupWidth;
        painter.fillRect(QRectF(left, 0, GroupWidth, lineHeight), HeaderFill);
        for (int code = groups.at(g).first + 1; code <= groups.at(g).last; code += 2)
            painter.fillRect(QRectF(left, (code - groups.at(g).first + 1) * lineHeight, GroupWidth,
                                    lineHeight),
                             StripeFill);
    }

    for (int g = 0; g < groups.size(); ++g) {
        const qreal hexLeft = g * GroupWidth;
        const qreal decimalLeft = hexLeft + HexWidth;
        const qreal characterLeft = decimalLeft + DecimalWidth;
        const AsciiColumnGroup &group = groups.at(g);

        painter.setPen(Qt::black);
        painter.setFont(bold);
        drawCell(hexLeft, 0, HexWidth, QStringLiteral("HEX"), Qt::AlignHCenter);
        drawCell(decimalLeft, 0, DecimalWidth, QStringLiteral("Decimal"), Qt::AlignHCenter);
        drawCell(characterLeft, 0, CharacterWidth, QStringLiteral("Character"), Qt::AlignLeft);
        painter.setFont(font);
        for (int code = group.first; code <= group.last; ++code) {
            const qreal top = (code - group.first + 1) * lineHeight;
            drawCell(hexLeft, top, HexWidth, asciiHexText(code), Qt::AlignHCenter);
            drawCell(decimalLeft, top, DecimalWidth, asciiDecimalText(code), Qt::AlignHCenter);
            drawCell(characterLeft, top, CharacterWidth, asciiCharacterText(code), Qt::AlignLeft);
        }

        const qreal bottom = (group.last - group.first + 2) * lineHeight;
        painter.setPen(QPen(RuleColour, 1));
        painter.drawLine(QPointF(decimalLeft, 0), QPointF(decimalLeft, bottom));
        painter.drawLine(QPointF(characterLeft, 0), QPointF(characterLeft, bottom));
        painter.drawLine(QPointF(hexLeft, lineHeight), QPointF(hexLeft + GroupWidth, lineHeight));
        if (g > 0) {
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(QPointF(hexLeft, 0), QPointF(hexLeft, AsciiTablePicture::NaturalHeight));
        }
    }
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(QRectF(1, 1, AsciiTablePicture::NaturalWidth - 2, AsciiTablePicture::NaturalHeight - 2));
}

} // namespace

AsciiTablePicture::AsciiTablePicture(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(tr("ASCII table"));
}

void AsciiTablePicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // A picture box's border around the table.
    painter.fillRect(rect(), QColor(128, 128, 128));
    const QRectF inner = QRectF(rect()).adjusted(Border, Border, -Border, -Border);
    painter.translate(inner.topLeft());
    painter.scale(inner.width() / NaturalWidth, inner.height() / NaturalHeight);
    paintTable(painter);
}

