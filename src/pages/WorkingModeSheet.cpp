/*
 * Paints a column of barcodes, each with a caption above and its command text below. The
 * constructor encodes the symbols once, and painting derives the geometry from the widget's
 * current size: rowRect divides the height, moduleWidth sets the scale, and barcodeRect combines
 * both into the area for the bars.
 */
#include "WorkingModeSheet.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int CaptionHeight = 24;
constexpr int CommandTextHeight = 16;
constexpr int RowGap = 10;

} // namespace

WorkingModeSheet::WorkingModeSheet(QWidget *parent) : QWidget(parent)
{
    // QT_TR_NOOP only marks the captions for translation; tr() in the loop looks them up.
    const struct
    {
        const char *caption;
        const char *command;
    } table[] = {
        {QT_TR_NOOP("Restore the factory default settings"), "000B0"},
        {QT_TR_NOOP("USB keyboard (HID) interface"), "000602"},
        {QT_TR_NOOP("USB virtual COM port interface"), "000603"},
        {QT_TR_NOOP("RS232 interface at 9600 bit/s"), "000601"},
    };
    QStringList captions;
    for (const auto &row : table) {
        // A symbol that fails to encode is kept as well, so that its row can show the error.
        m_entries.append({tr(row.caption), row.command, encodeCode128(row.command, SymbolPurpose::ReaderInitialisation)});
        captions.append(tr(row.caption));
    }
    setAccessibleName(tr("Working mode barcodes"));
    setAccessibleDescription(captions.join(QStringLiteral("; ")));
}

// One width for every symbol, so the four look alike; whole pixels on screen keep every bar and
// space exactly as wide as its modules.
double WorkingModeSheet::moduleWidth() const
{
    // The quiet zone counts on both sides: a symbol of 90 modules needs 90 + 2 * 10 = 110.
    int widest = 1;
    for (const Entry &entry : m_entries)
        widest = std::max(widest, entry.symbol.modules + 2 * QuietModules);
    // A sheet 500 wide leaves 476 between the margins; with 110 modules that is 4.3, rounded down
    // to 4. A very narrow sheet still gets 1.
    return std::max(1.0, std::floor(double(width() - 2 * Margin) / widest));
}

QRectF WorkingModeSheet::rowRect(int index) const
{
    // With four entries and a height of 500, (500 - 60 - 12) / 4 gives 107 a row, of which 97
    // remain after the gap.
    const double rowHeight = double(height() - ReservedBottom - Margin) / m_entries.size();
    return QRectF(Margin, Margin + index * rowHeight, width() - 2 * Margin, rowHeight - RowGap);
}

QRectF WorkingModeSheet::barcodeRect(int index) const
{
    const QRectF row = rowRect(index);
    const double barsWidth = m_entries.at(index).symbol.modules * moduleWidth();
    // A whole-pixel left edge, together with whole-pixel modules, keeps the bar edges on the pixel
    // grid.
    const double left = std::round(row.center().x() - barsWidth / 2);
    return QRectF(left, row.top() + CaptionHeight, barsWidth,
                  row.height() - CaptionHeight - CommandTextHeight);
}

void WorkingModeSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    // A one-pixel outline falls just beyond the rectangle's right and bottom edges, so without the
    // adjustment those two sides would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont captionFont = font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(font().pointSizeF() * 1.25);
    QFont commandFont = font();
    commandFont.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt choose another fixed-width font where no family has that name.
    commandFont.setStyleHint(QFont::Monospace);

    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        const QRectF row = rowRect(i);
        painter.setPen(Qt::black);
        painter.setFont(captionFont);
        painter.drawText(QRectF(row.left(), row.top(), row.width(), CaptionHeight),
                         Qt::AlignHCenter | Qt::AlignTop, entry.caption);
        painter.setFont(commandFont);
        if (entry.symbol.isValid()) {
            drawBarcode(painter, barcodeRect(i), entry.symbol);
            painter.drawText(QRectF(row.left(), row.bottom() - CommandTextHeight, row.width(),
                                    CommandTextHeight),
                             Qt::AlignHCenter | Qt::AlignBottom, QString::fromLatin1(entry.command));
        } else {
            painter.drawText(row, Qt::AlignCenter,
                             tr("Barcode %1 could not be drawn: %2")
                                 .arg(QString::fromLatin1(entry.command), entry.symbol.error));
        }
    }
}
