#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

class QImage;

namespace vscan {

// A symbol found in a picture, as a scanner reads it.
struct ImageSymbol
{
    QByteArray bytes;        // the data, control characters included
    bool readerInit = false; // a reader-initialisation (programming) symbol: configuration, not data
    QString format;          // the symbology as the decoder names it: "Code128"
    QByteArray tag;          // vscan's tag of that symbology ("code128"), empty when vscan has none
    QPoint topLeft;
};

struct ImageSymbolsOrError
{
    QList<ImageSymbol> symbols; // top to bottom, then left to right
    QString error;
};

// Every symbol in the image, in reading order.
QList<ImageSymbol> readSymbols(const QImage &image);
// The same for a picture file (PNG); the error says why it could not be read.
ImageSymbolsOrError readSymbolFile(const QString &path);

} // namespace vscan
