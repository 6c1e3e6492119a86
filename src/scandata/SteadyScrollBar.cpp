#include "SteadyScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

void SteadyScrollBar::setRangeAndValue(int minimum, int maximum, int value)
{
    m_settling = true;
    // The scroll area shows or hides its bars through a queued call on every range change; that
    // can only matter when the range becomes empty or stops being so.
    const bool visibilityMayChange = (this->minimum() == this->maximum()) != (minimum == maximum);
    const bool wereBlocked = blockSignals(!visibilityMayChange || signalsBlocked());
    setRange(minimum, maximum);
    blockSignals(wereBlocked);
    setValue(value);
    m_settling = false;
    repaintIfMoved();
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange)
        QScrollBar::sliderChange(change);
    else if (!m_settling)
        repaintIfMoved();
}

void SteadyScrollBar::repaintIfMoved()
{
    if (look() != m_drawn)
        QScrollBar::sliderChange(SliderValueChange);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    m_drawn = look();
    QScrollBar::paintEvent(event);
}
