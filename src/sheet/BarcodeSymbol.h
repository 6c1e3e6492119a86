#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// A linear barcode as laid out by libzint, kept as bars in module units so it can be drawn
// crisply at any size: on screen at whole pixels per module, on a printer at its own resolution.
struct BarcodeSymbol
{
    // Bars in modules: x and width count modules from the left edge of the first bar; y and
    // height are fractions of the symbol's height.
    QList<QRectF> bars;
    int modules = 0;
    // Why encoding failed; empty when the symbol is good.
    QString error;

    bool isValid() const { return error.isEmpty() && modules > 0; }
};

// What a scanner does with a symbol: data goes out as a scanned code; a reader-initialisation
// (programming) symbol, marked by FNC3 after the start character, configures the scanner and is
// never taken for data.
enum class SymbolPurpose { Data, ReaderInitialisation };

// Encodes data as Code 128 (libzint picks the code sets). Failure is reported in error.
BarcodeSymbol encodeCode128(const QByteArray &data, SymbolPurpose purpose = SymbolPurpose::Data);

// Fills the bars of symbol into target, the symbol's width stretched to the target's width.
void drawBarcode(QPainter &painter, const QRectF &target, const BarcodeSymbol &symbol);
