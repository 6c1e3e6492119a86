#pragma once

#include "BarcodeSymbol.h"

#include <QList>
#include <QWidget>

// The picture of the working mode page: the four configuration barcodes that switch the scanner's
// interface, each under a caption naming its purpose. Everything is painted from the symbols' bars,
// so the sheet is as sharp on paper as on screen.
class WorkingModeSheet : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        QString caption;
        QByteArray command; // the decoder command text the barcode carries
        BarcodeSymbol symbol;
    };

    explicit WorkingModeSheet(QWidget *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    // Where the bars of entry index are drawn, in the sheet's coordinates.
    QRectF barcodeRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The bottom left corner is left empty for the page's print button.
    static constexpr int ReservedBottom = 60;
    static constexpr int Margin = 12;
    static constexpr int QuietModules = 10;

    double moduleWidth() const;
    QRectF rowRect(int index) const;

    QList<Entry> m_entries;
};
