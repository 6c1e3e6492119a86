#include "ImageSymbols.h"

#include <QImage>
#include <QImageReader>

#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace vscan {

namespace {

QByteArray tagOf(ZXing::BarcodeFormat format)
{
    switch (format) {
    case ZXing::BarcodeFormat::Code128: return "code128";
    case ZXing::BarcodeFormat::Code39: return "code39";
    case ZXing::BarcodeFormat::Code93: return "code93";
    case ZXing::BarcodeFormat::Codabar: return "codabar";
    case ZXing::BarcodeFormat::ITF: return "itf25";
    default: return {};
    }
}

// Whitens the found symbol, so the next look finds another: its rows as found, widened by a
// margin, and then every row above and below it that still has dark pixels there (the bars run
// on beyond the lines the decoder looked at).
bool eraseSymbol(QImage &grey, const QRect &found)
{
    const QRect area = found.adjusted(-16, 0, 16, 0).intersected(grey.rect());
    if (area.isEmpty())
        return false;
    const auto darkRow = [&](int y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] < 128)
                return true;
        }
        return false;
    };
    int top = area.top();
    while (top > 0 && darkRow(top - 1))
        --top;
    int bottom = area.bottom();
    while (bottom + 1 < grey.height() && darkRow(bottom + 1))
        ++bottom;
    bool changed = false;
    for (int y = top; y <= bottom; ++y) {
        uchar *row = grey.scanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            changed = changed || row[x] != 255;
            row[x] = 255;
        }
    }
    return changed;
}

} // namespace

QList<ImageSymbol> readSymbols(const QImage &image)
{
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    // One symbol a look, each whitened once found: the library's 1.4 release merges the lines of
    // a symbol found on more than two of them only when it looks for one symbol (looking for
    // several, its assertion ends the process).
    hints.setMaxNumberOfSymbols(1);
    QList<ImageSymbol> symbols;
    for (;;) {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            break;
        ImageSymbol symbol;
        const ZXing::ByteArray &bytes = result.bytes();
        symbol.bytes = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        symbol.readerInit = result.readerInit();
        symbol.format = QString::fromLatin1(ZXing::ToString(result.format()));
        symbol.tag = tagOf(result.format());
        QRect found;
        for (const auto &corner : result.position())
            found |= QRect(corner.x, corner.y, 1, 1);
        symbol.topLeft = found.topLeft();
        symbols.append(symbol);
        if (!eraseSymbol(grey, found))
            break;
    }
    std::stable_sort(symbols.begin(), symbols.end(), [](const ImageSymbol &a, const ImageSymbol &b) {
        return a.topLeft.y() != b.topLeft.y() ? a.topLeft.y() < b.topLeft.y() : a.topLeft.x() < b.topLeft.x();
    });
    return symbols;
}

ImageSymbolsOrError readSymbolFile(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("cannot read the picture %1: %2").arg(path, reader.errorString())};
    return {readSymbols(image), {}};
}

} // namespace vscan
