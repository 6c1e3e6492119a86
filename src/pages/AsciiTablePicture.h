#pragma once

#include <QWidget>

// The ASCII table of the page ascii, drawn from the table of codes rather than shipped as an
// image, so it stays sharp at any size: the picture is laid out on 1136 x 480 units and scaled
// to the widget.
class AsciiTablePicture : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NaturalWidth = 1136;
    static constexpr int NaturalHeight = 480;

    explicit AsciiTablePicture(QWidget *parent = nullptr);

    // The table with the 2-pixel border drawn around it.
    QSize sizeHint() const override { return {NaturalWidth + 4, NaturalHeight + 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
