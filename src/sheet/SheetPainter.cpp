/*
 * Draws a laid-out sheet with any painter, converting millimetres to device units as it goes.
 * paintSheetPage() paints one complete page and suits outputs with a file per page;
 * paintSheetPages() repeats it on a device that holds them all. The scale passed in must match the
 * device, since sizes come from it alone. Fonts and pens are changed freely along the way, and the
 * save and restore around a page give the caller its painter back unchanged.
 */
#include "SheetPainter.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

QRectF scaled(const QRectF &mm, double dotsPerMm)
{
    return QRectF(mm.topLeft() * dotsPerMm, mm.size() * dotsPerMm);
}

// Set in pixels so that the device's own idea of a point plays no part: 4.5 mm at 300 dpi gives
// 43. The lower bound of 1 is there because Qt rejects a pixel size of zero.
QFont fontOfHeight(double mm, double dotsPerMm, bool bold = false, bool monospace = false)
{
    QFont font(monospace ? QStringLiteral("monospace") : QStringLiteral("sans-serif"));
    if (monospace)
        font.setStyleHint(QFont::Monospace);
    // A font's pixel size is about its line height less the leading.
    font.setPixelSize(std::max(1, int(std::lround(mm * 0.8 * dotsPerMm))));
    font.setBold(bold);
    return font;
}

void drawLine(QPainter &painter, const QRectF &rect, const QString &text, int flags)
{
    // Measured with the painter's current font and device, so the font must be set before the
    // call. Text too wide for the rectangle ends in an ellipsis.
    const QString shown = QFontMetricsF(painter.font(), painter.device()).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, flags, shown);
}

void paintEntry(QPainter &painter, const SheetEntry &entry, const PlacedEntry &placed,
                double moduleMm, double dotsPerMm)
{
    painter.setPen(Qt::black);
    painter.setFont(fontOfHeight(9, dotsPerMm, true));
    painter.drawText(scaled(placed.number, dotsPerMm), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(entry.number));

    painter.setFont(fontOfHeight(4.5, dotsPerMm, true));
    drawLine(painter, scaled(placed.caption, dotsPerMm),
             QStringLiteral("%1   (line %2)").arg(entry.caption()).arg(entry.profileLine),
             Qt::AlignLeft | Qt::AlignTop);

    if (entry.warning) {
        painter.setFont(fontOfHeight(3.4, dotsPerMm));
        // The warning wraps inside its box; the 0.8 mm taken off the bottom keeps it apart from
        // the bars.
        const QRectF box = scaled(placed.warning, dotsPerMm).adjusted(0, 0, 0, -0.8 * dotsPerMm);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("WARNING ! ") + *entry.warning);
    }

    // Bars start on a whole unit and, where rounding down loses little (printers, 300 dpi images),
    // every module is a whole number of units, so no bar is rounded differently from the others.
    const QRectF bars = scaled(placed.bars, dotsPerMm);
    const double exact = moduleMm * dotsPerMm;
    // At 300 dpi a module is 5 dots, and the small addition keeps a computed 4.9999999 from
    // dropping to 4.
    const double whole = std::floor(exact + 1e-6);
    // At 96 dpi a module is 1.6 units; rounding down to 1 would lose more than a tenth, so 1.6
    // stays. Rounding is never upwards, which keeps the bars from growing into the quiet zone.
    const double module = whole >= 1 && whole >= 0.9 * exact ? whole : exact;
    // The width is built from the chosen module, not taken from the layout, so that drawBarcode()
    // divides it back to exactly that module.
    const QRectF target(std::round(bars.left()), std::round(bars.top()), module * entry.symbol.modules,
                        std::round(bars.height()));
    drawBarcode(painter, target, entry.symbol);

    painter.setFont(fontOfHeight(3.6, dotsPerMm, false, true));
    drawLine(painter, scaled(placed.text, dotsPerMm), readableCommands({entry.command}),
             Qt::AlignLeft | Qt::AlignBottom);
}

} // namespace

void paintSheetPage(QPainter &painter, const SetupSheet &sheet, const SheetLayout &layout, int page,
                    double dotsPerMm)
{
    painter.save();
    // A new QImage has undefined pixels, so the whole paper is painted white first.
    painter.fillRect(QRectF(QPointF(0, 0), layout.paper * dotsPerMm), Qt::white);
    painter.setPen(Qt::black);

    const QRectF header = scaled(layout.header, dotsPerMm);
    painter.setFont(fontOfHeight(6, dotsPerMm, true));
    drawLine(painter, header, QStringLiteral("Setup sheet: %1").arg(sheet.title), Qt::AlignLeft | Qt::AlignTop);
    painter.setFont(fontOfHeight(4, dotsPerMm));
    const QString made = sheet.madeAt.isValid()
                             ? QStringLiteral("Profile of %1. ").arg(sheet.madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                             : QString();
    // The second line starts 7 mm down inside the same header. The count fills both places marked
    // %2, and an invalid date leaves just the instruction.
    drawLine(painter, header.adjusted(0, 7 * dotsPerMm, 0, 0),
             QStringLiteral("%1Scan the %2 configuration symbols in order, 1 to %2.").arg(made).arg(sheet.entries.size()),
             Qt::AlignLeft | Qt::AlignTop);

    for (const PlacedEntry &placed : layout.pages.at(page).entries)
        paintEntry(painter, sheet.entries.at(placed.entry), placed, layout.moduleMm, dotsPerMm);

    painter.setFont(fontOfHeight(3.4, dotsPerMm));
    const QRectF footer = scaled(layout.footer, dotsPerMm);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Reader-initialisation symbols: they set a scanner up and are never "
                                    "read as product codes."));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("page %1 of %2").arg(page + 1).arg(layout.pages.size()));
    painter.restore();
}

bool paintSheetPages(QPainter &painter, QPagedPaintDevice &device, const SetupSheet &sheet,
                     const SheetLayout &layout, double dotsPerMm)
{
    for (int page = 0; page < layout.pages.size(); ++page) {
        // A painter begins on the first page, so a new one is asked for only between pages; doing
        // it before the first would leave a blank sheet in front. A refusal stops the drawing and
        // is passed on to the caller.
        if (page > 0 && !device.newPage())
            return false;
        paintSheetPage(painter, sheet, layout, page, dotsPerMm);
    }
    return true;
}
