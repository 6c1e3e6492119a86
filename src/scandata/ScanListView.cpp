#include "ScanListView.h"

#include "ScanCodes.h"

#include <QAction>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace {

// Paints a row as the style does, but its text from a QStaticText kept per code: the style would
// lay the text out and shape it again on every paint.
class ScanRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString code = std::exchange(item.text, QString());
        const QWidget *widget = item.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Background, selection and focus frame; the text rectangle is where the style puts text.
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        if (code.isEmpty())
            return;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                               .adjusted(style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1, 0, 0, 0);
        QStaticText *text = m_texts.object(code);
        if (!text) {
            text = new QStaticText(code);
            text->setTextFormat(Qt::PlainText);
            text->prepare(QTransform(), item.font);
            m_texts.insert(code, text);
        }
        const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : item.state & QStyle::State_Active   ? QPalette::Normal
                                                                                  : QPalette::Inactive;
        const bool selected = item.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const int height = item.fontMetrics.height();
        painter->drawStaticText(QPointF(area.left(), area.top() + (area.height() - height) / 2), *text);
        painter->restore();
    }

private:
    mutable QCache<QString, QStaticText> m_texts {512};
};

// Draws the list's scroll bar as the style does, its groove from a picture kept while the bar's
// size, palette and state stay. The style fills the groove with a gradient, a fill tall enough for
// Qt to split it over its thread pool, and the bar repaints with every showing of new rows.
class KeptGrooveStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatio();
        const Look look {bar->rect.size(), bar->state, bar->orientation, bar->palette.cacheKey(), ratio};
        if (look != m_look) {
            m_look = look;
            m_groove = QPixmap(bar->rect.size() * ratio);
            m_groove.setDevicePixelRatio(ratio);
            m_groove.fill(bar->palette.color(QPalette::Window));
            QStyleOptionSlider groove = *bar;
            groove.rect.moveTopLeft({0, 0});
            groove.subControls = SC_ScrollBarGroove;
            QPainter groovePainter(&m_groove);
            QProxyStyle::drawComplexControl(control, &groove, &groovePainter, widget);
        }
        painter->drawPixmap(bar->rect.topLeft(), m_groove);
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarGroove;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

private:
    struct Look
    {
        QSize size;
        QStyle::State state;
        Qt::Orientation orientation;
        qint64 palette;
        qreal ratio;
        bool operator==(const Look &) const = default;
    };
    mutable Look m_look {};
    mutable QPixmap m_groove;
};

// The list's vertical scroll bar, which repaints only when it would look different. Each showing
// of new rows grows its range and, following the end, moves its value; in a long list that moves
// the handle by less than a pixel, and repainting the bar (and the frame behind it) would make up
// a good part of the showing.
class SteadyScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderRangeChange && change != SliderValueChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        // A showing changes the range and then the value, the first leaving the handle off the end
        // for a moment: the bar is judged once both are done.
        if (!std::exchange(m_judging, true))
            QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent *event) override
    {
        m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    void repaintIfChanged()
    {
        m_judging = false;
        if (look() != m_painted)
            update();
    }

    // What the range and value decide of the bar's picture: where the handle lies, and whether it
    // stands at either end (the style may draw the arrow there as disabled).
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };

    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.sliderValue == option.minimum, option.sliderValue == option.maximum};
    }

    Look m_painted {QRect(), true, true};
    bool m_judging = false;
};

} // namespace

ScanListView::ScanListView(QWidget *parent)
    : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows as high as a list's: one line of text in the style's item margins.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);

    m_copy = addAction(tr("&Copy"), QKeySequence::Copy, this, &ScanListView::copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    m_copy->setEnabled(false);
    QAction *selectAll = addAction(tr("Select All"), QKeySequence::SelectAll, this,
                                   &ScanListView::selectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setItemDelegate(new ScanRowDelegate(this));
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    auto *barStyle = new KeptGrooveStyle;
    barStyle->setParent(this);
    verticalScrollBar()->setStyle(barStyle);
}

void ScanListView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    if (!model)
        return;
    fitColumn();
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // Judged on the rows shown so far, laid out.
        executeDelayedItemsLayout();
        const QScrollBar *bar = verticalScrollBar();
        m_showingTheEnd = bar->value() == bar->maximum();
    });
    // Connected after the view's header, so the header has counted the new rows.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { showNewRows(first, last); });
}

void ScanListView::doItemsLayout()
{
    // Rows added at the end leave every row painted so far as it was; the view's own layout would
    // repaint the whole viewport.
    if (m_layingOutNewRows)
        updateGeometries();
    else
        QTableView::doItemsLayout();
}

void ScanListView::showNewRows(int first, int last)
{
    m_layingOutNewRows = true;
    executeDelayedItemsLayout();
    m_layingOutNewRows = false;
    measureRows(first, last);
    // Scrolling moves what is painted and paints only what it uncovers.
    if (m_showingTheEnd)
        scrollToBottom();
    const int top = rowViewportPosition(first);
    const int bottom = rowViewportPosition(last) + rowHeight(last);
    if (bottom > 0 && top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), bottom - top);
}

void ScanListView::reset()
{
    m_widest = 0;
    m_showingTheEnd = true;
    QTableView::reset();
    fitColumn();
}

void ScanListView::measureRows(int first, int last)
{
    // A row narrower than the view is stretched to it anyway; only one that may overhang it, judged
    // by its length in the font's widest character, is measured. When even the longest code fits,
    // no row is looked at: a flood brings thousands.
    const int widestCharacter = fontMetrics().maxWidth();
    const qint64 longest = model()->headerData(0, Qt::Horizontal, ScanCodes::LengthRole).toLongLong();
    if (longest * widestCharacter <= qMax(m_widest, viewport()->width()))
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int widestBefore = m_widest;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        const qint64 length = index.data(ScanCodes::LengthRole).toLongLong();
        if (length * widestCharacter > qMax(m_widest, viewport()->width()))
            m_widest = qMax(m_widest, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    if (m_widest != widestBefore)
        fitColumn();
}

void ScanListView::fitColumn()
{
    // The one column fills the view, or is as wide as the widest row when that is wider.
    setColumnWidth(0, qMax(m_widest, viewport()->width()));
}

QModelIndex ScanListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and last code, as in a list, not along the one column.
    if (model() && (cursorAction == MoveHome || cursorAction == MoveEnd)) {
        const int rows = model()->rowCount();
        return rows == 0 ? QModelIndex() : model()->index(cursorAction == MoveHome ? 0 : rows - 1, 0);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void ScanListView::keyPressEvent(QKeyEvent *event)
{
    // Reached when the shortcut is not (the window inactive): the view's own copy takes only the
    // current row.
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool ScanListView::viewportEvent(QEvent *event)
{
    // The viewport also narrows when a scroll bar appears, which the view's own resize misses.
    if (event->type() == QEvent::Resize && model()) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Rows left unmeasured because they fitted may not fit a narrower view.
        if (resize->size().width() < resize->oldSize().width()) {
            m_widest = 0;
            measureRows(0, model()->rowCount() - 1);
        }
        fitColumn();
    }
    return QTableView::viewportEvent(event);
}

void ScanListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    m_copy->setEnabled(selectionModel()->hasSelection());
}

QString ScanListView::selectedText() const
{
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const QModelIndex &row : std::as_const(rows)) {
        text += row.data(ScanCodes::CodeRole).toString();
        text += QLatin1Char('\n');
    }
    return text;
}

void ScanListView::copy() const
{
    if (selectionModel() && selectionModel()->hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}
