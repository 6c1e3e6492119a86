/*
 * Works out where each part of a setup sheet goes, as plain geometry in millimetres without a
 * painter. The module width is settled first from the widest symbol, because all rows share it and
 * their rectangles depend on it. A cursor then moves down the page row by row and returns to the
 * top on each new page. A sheet without entries still gets one page.
 */
#include "SheetLayout.h"

#include <algorithm>

namespace {

constexpr double HeaderMm = 16;
constexpr double FooterMm = 6;
constexpr double NumberColumnMm = 14;
constexpr double CaptionMm = 5.5;
constexpr double WarningMm = 11;
constexpr double TextMm = 4.5;
// Light space between one row's text and the next caption: a scanner's line held across one symbol
// does not reach the next.
constexpr double RowGapMm = 7;

} // namespace

SheetLayout layOutSheet(const SetupSheet &sheet, const QSizeF &paperMm, const QMarginsF &marginsMm)
{
    // A margin of 5 mm becomes 12, while one of 20 stays.
    const auto atLeast = [](double margin) { return std::max(margin, SheetLayout::MinimumMarginMm); };
    const QRectF area = QRectF(QPointF(0, 0), paperMm)
                            .marginsRemoved(QMarginsF(atLeast(marginsMm.left()), atLeast(marginsMm.top()),
                                                      atLeast(marginsMm.right()), atLeast(marginsMm.bottom())));
    SheetLayout layout;
    layout.paper = paperMm;
    layout.header = QRectF(area.left(), area.top(), area.width(), HeaderMm);
    layout.footer = QRectF(area.left(), area.bottom() - FooterMm, area.width(), FooterMm);

    // On A4 with 12 mm margins symbols start at 26 mm and have 172 mm of width.
    const double symbolLeft = area.left() + NumberColumnMm;
    const double symbolRoom = area.right() - symbolLeft;
    int widest = 0;
    for (const SheetEntry &entry : sheet.entries)
        widest = std::max(widest, entry.symbol.modules + 2 * SheetLayout::QuietModules);
    // In 172 mm, 406 modules including quiet zones fit at full width; 500 would shrink every
    // symbol to 0.344 mm a module. The test avoids dividing by zero on an empty sheet.
    if (widest > 0)
        layout.moduleMm = std::min(SheetLayout::ModuleMm, symbolRoom / widest);

    const double top = layout.header.bottom();
    const double bottom = layout.footer.top();
    double y = top;
    layout.pages.append(SheetPage());
    for (qsizetype i = 0; i < sheet.entries.size(); ++i) {
        const SheetEntry &entry = sheet.entries.at(i);
        const double warningHeight = entry.warning ? WarningMm : 0;
        // 20 mm, or 31 with a warning. The gap below is left out, so the last row may reach right
        // down to the footer: nine plain rows fit on A4.
        const double height = CaptionMm + warningHeight + SheetLayout::BarsHeightMm + TextMm;
        // A row goes on a fresh page when it does not fit, unless the page is still empty.
        if (y + height > bottom && !layout.pages.last().entries.isEmpty()) {
            layout.pages.append(SheetPage());
            y = top;
        }
        PlacedEntry placed;
        placed.entry = int(i);
        placed.caption = QRectF(symbolLeft, y, symbolRoom, CaptionMm);
        placed.warning = entry.warning ? QRectF(symbolLeft, y + CaptionMm, symbolRoom, WarningMm) : QRectF();
        const double barsTop = y + CaptionMm + warningHeight;
        const double quiet = SheetLayout::QuietModules * layout.moduleMm;
        const double barsWidth = entry.symbol.modules * layout.moduleMm;
        placed.symbol = QRectF(symbolLeft, barsTop, barsWidth + 2 * quiet, SheetLayout::BarsHeightMm);
        placed.bars = QRectF(symbolLeft + quiet, barsTop, barsWidth, SheetLayout::BarsHeightMm);
        placed.number = QRectF(area.left(), barsTop, NumberColumnMm, SheetLayout::BarsHeightMm);
        // Starts level with the first bar; taking the quiet zone off the width keeps the right
        // edge within the margin.
        placed.text = QRectF(symbolLeft + quiet, barsTop + SheetLayout::BarsHeightMm, symbolRoom - quiet, TextMm);
        layout.pages.last().entries.append(placed);
        y += height + RowGapMm;
    }
    return layout;
}
