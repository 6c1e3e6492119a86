#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Reads Code 128 symbols back from pixels, independently of the encoder the program uses: the
// bar and space widths of a scan line are matched against the standard patterns, the check
// character is verified and the code sets are undone. Anything that does not decode cleanly gives
// no result, so a wrong or smeared symbol cannot pass.
namespace Code128Reader {

// Decodes the first symbol on row y of image that starts at or after x. moduleWidth is the width
// of one module in pixels; 0 estimates it from the start character (for scaled renderings).
// Returns the data, or an empty array when no valid symbol is found; readerInit tells whether it
// is a reader-initialisation symbol (FNC3 after the start character).
QByteArray decodeRow(const QImage &image, int y, double moduleWidth = 0, int *symbolLeft = nullptr,
                     int *symbolRight = nullptr, bool *readerInit = nullptr);

// Every distinct symbol found on any row of the image.
QList<QByteArray> decodeImage(const QImage &image);

} // namespace Code128Reader
