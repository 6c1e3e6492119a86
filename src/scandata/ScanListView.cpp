#include "ScanListView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

// With uniform item sizes the view takes every row's size from a single row, so a long code would
// not widen the list unless the size it is given is that of the widest row.
class WidestRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        hint.setWidth(qMax(hint.width(), widest));
        return hint;
    }

    void include(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        widest = qMax(widest, QStyledItemDelegate::sizeHint(option, index).width());
    }

    int widest = 0;
};

ScanListView::ScanListView(QWidget *parent)
    : QListView(parent), m_widest(new WidestRowDelegate(this))
{
    setItemDelegate(m_widest);
    setUniformItemSizes(true);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    // Per-item scrolling would walk every row's position on each layout.
    setVerticalScrollMode(ScrollPerPixel);

    m_copy = addAction(tr("&Copy"), QKeySequence::Copy, this, &ScanListView::copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    m_copy->setEnabled(false);
    QAction *selectAll = addAction(tr("Select All"), QKeySequence::SelectAll, this,
                                   &ScanListView::selectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ScanListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // Judged on the rows shown so far, laid out.
        executeDelayedItemsLayout();
        const QScrollBar *bar = verticalScrollBar();
        m_showingTheEnd = bar->value() == bar->maximum();
    });
}

void ScanListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    measureRows(start, end);
    if (m_showingTheEnd)
        scrollToBottom();
}

void ScanListView::reset()
{
    m_widest->widest = 0;
    m_showingTheEnd = true;
    QListView::reset();
}

void ScanListView::measureRows(int first, int last)
{
    // A row narrower than the view is stretched to it anyway; only one that may overhang it, judged
    // by its length in the font's widest character, is measured.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int widestCharacter = fontMetrics().maxWidth();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        const qsizetype length = index.data().toString().size();
        if (length * widestCharacter > qMax(m_widest->widest, viewport()->width()))
            m_widest->include(option, index);
    }
}

void ScanListView::keyPressEvent(QKeyEvent *event)
{
    // Reached when the shortcut is not (the window inactive): the view's own copy takes only the
    // current row.
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    QListView::keyPressEvent(event);
}

void ScanListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Rows left unmeasured because they fitted may not fit a narrower view.
    if (model() && event->size().width() < event->oldSize().width()) {
        m_widest->widest = 0;
        measureRows(0, model()->rowCount() - 1);
    }
}

void ScanListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    m_copy->setEnabled(selectionModel()->hasSelection());
}

QString ScanListView::selectedText() const
{
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const QModelIndex &row : std::as_const(rows)) {
        text += row.data().toString();
        text += QLatin1Char('\n');
    }
    return text;
}

void ScanListView::copy() const
{
    if (selectionModel() && selectionModel()->hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}
