/*
 * Turns bytes into Code 128 bars with libzint and paints such bars. The encoder copies zint's
 * rectangles into a form free of any output size, and the drawing function only multiplies that by
 * its target, so one encoded symbol serves screen, image and printer. A failed encoding travels as
 * text in the result, and drawing such a result does nothing.
 */
#include "BarcodeSymbol.h"

#include <QPainter>

#include <zint.h>

#include <memory>

BarcodeSymbol encodeCode128(const QByteArray &data, SymbolPurpose purpose)
{
    BarcodeSymbol result;
    // The deleter frees the zint symbol on each return below, so its error text and rectangles
    // have to be copied out before that.
    const std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(),
                                                                          &ZBarcode_Delete);
    if (!symbol) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    if (purpose == SymbolPurpose::ReaderInitialisation)
        symbol->output_options |= READER_INIT;
    // The captions are drawn by the page; zint's own text is not wanted.
    symbol->show_hrt = 0;

    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
        0);
    // Codes below ZINT_ERROR are zint's warnings; a symbol still comes with them, so they pass.
    if (status >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
        result.error = QString::fromLatin1(symbol->errtxt);
        if (result.error.isEmpty())
            result.error = QStringLiteral("zint error %1").arg(status);
        return result;
    }

    const zint_vector &vector = *symbol->vector;
    // Zint's vector is scaled: at 200 units for 100 modules this is 2, and a bar at x 22 starts at
    // module 11.
    const double unitsPerModule = vector.width / symbol->width;
    for (const zint_vector_rect *rect = vector.rectangles; rect; rect = rect->next) {
        result.bars.append(QRectF(rect->x / unitsPerModule, rect->y / vector.height,
                                  rect->width / unitsPerModule, rect->height / vector.height));
    }
    result.modules = symbol->width;
    return result;
}

void drawBarcode(QPainter &painter, const QRectF &target, const BarcodeSymbol &symbol)
{
    if (!symbol.isValid())
        return;
    // A target 300 wide gives 100 modules 3 units each; a width that is no whole multiple puts bar
    // edges between units.
    const double moduleWidth = target.width() / symbol.modules;
    painter.save();
    // Bars meet the module grid exactly; smoothing would grey their edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF &bar : symbol.bars) {
        painter.drawRect(QRectF(target.left() + bar.x() * moduleWidth,
                                target.top() + bar.y() * target.height(),
                                bar.width() * moduleWidth, bar.height() * target.height()));
    }
    painter.restore();
}
