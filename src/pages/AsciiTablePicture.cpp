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

void AsciiTablePicture::paintTable(QPainter &painter)
{
    const QList<AsciiColumnGroup> groups = AsciiColumnGroups();
    int longest = 0;
    for (const AsciiColumnGroup &group : groups)
        longest = std::max(longest, group.last - group.first + 1);
    // One header line above the longest group fills the height.
    const qreal lineHeight = qreal(NaturalHeight) / (longest + 1);

    painter.save();
    painter.fillRect(QRectF(0, 0, NaturalWidth, NaturalHeight), Qt::white);

    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(int(lineHeight * 0.78));
    QFont bold = font;
    bold.setBold(true);

    const auto drawCell = [&](qreal x, qreal y, qreal w, const QString &text, Qt::Alignment align) {
        painter.drawText(QRectF(x + TextInset, y, w - 2 * TextInset, lineHeight),
                         align | Qt::AlignVCenter, text);
    };

    for (int g = 0; g < groups.size(); ++g) {
        const qreal left = g * GroupWidth;
        const qreal hexLeft = left;
        const qreal decimalLeft = hexLeft + HexWidth;
        const qreal characterLeft = decimalLeft + DecimalWidth;

        painter.fillRect(QRectF(left, 0, GroupWidth, lineHeight), HeaderFill);
        painter.setPen(Qt::black);
        painter.setFont(bold);
        drawCell(hexLeft, 0, HexWidth, QStringLiteral("HEX"), Qt::AlignHCenter);
        drawCell(decimalLeft, 0, DecimalWidth, QStringLiteral("Decimal"), Qt::AlignHCenter);
        drawCell(characterLeft, 0, CharacterWidth, QStringLiteral("Character"), Qt::AlignLeft);

        painter.setFont(font);
        const AsciiColumnGroup &group = groups.at(g);
        for (int code = group.first; code <= group.last; ++code) {
            const qreal top = (code - group.first + 1) * lineHeight;
            if ((code - group.first) % 2 == 1)
                painter.fillRect(QRectF(left, top, GroupWidth, lineHeight), StripeFill);
            painter.setPen(Qt::black);
            drawCell(hexLeft, top, HexWidth, AsciiHexText(code), Qt::AlignHCenter);
            drawCell(decimalLeft, top, DecimalWidth, AsciiDecimalText(code), Qt::AlignHCenter);
            drawCell(characterLeft, top, CharacterWidth, AsciiCharacterText(code), Qt::AlignLeft);
        }

        const qreal bottom = (group.last - group.first + 2) * lineHeight;
        painter.setPen(QPen(RuleColour, 1));
        painter.drawLine(QPointF(decimalLeft, 0), QPointF(decimalLeft, bottom));
        painter.drawLine(QPointF(characterLeft, 0), QPointF(characterLeft, bottom));
        painter.drawLine(QPointF(left, lineHeight), QPointF(left + GroupWidth, lineHeight));
        if (g > 0) {
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(QPointF(left, 0), QPointF(left, NaturalHeight));
        }
    }
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1, 1, NaturalWidth - 2, NaturalHeight - 2));
    painter.restore();
}
