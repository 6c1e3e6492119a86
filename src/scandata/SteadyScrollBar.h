#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that repaints only when what it draws changes. A list that grows by a row at a
// time changes the range on every row, yet once the handle is at its smallest and follows the
// end it is drawn in the same place; redrawing the bar (gradients over its whole height) would
// cost more than drawing the new row.
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Sets the range and then the value, and looks whether to repaint only once both are in:
    // between the two the handle would seem to have moved.
    void setRangeAndValue(int minimum, int maximum, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };

    Look look() const;
    void repaintIfMoved();

    Look m_drawn;
    bool m_settling = false;
};
