/*
 * Shows byte rows as a scrolling list with selection, copying and notices to screen readers. Rows
 * lie end to end in m_bytes, with their ends in m_ends; text offsets count one more character per
 * row, for its line feed. Vertical scroll values are row numbers and horizontal ones pixels, so
 * painting and hit testing convert rows with m_lineHeight. When rows, font or width change,
 * m_widest has to be settled before updateScrollBars reads it. Selection by key or mouse ends in
 * selectRows, which repaints and reports it.
 */
#include "ScanList.h"

#include "ScanListAccessible.h"
#include "SteadyScrollBar.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// Space between the frame and the rows, as a text box leaves around its text.
constexpr int Margin = 4;

// Latin-1 gives one character per byte, so the byte lengths in m_ends also serve as character
// counts.
QString latin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

ScanList::ScanList(QWidget *parent) : QAbstractScrollArea(parent), m_glyphs(font())
{
    // The static makes this run once per process, however many lists are created.
    static const bool accessible = (QAccessible::installFactory(&ScanListAccessible::create), true);
    Q_UNUSED(accessible);

    m_verticalBar = new SteadyScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_verticalBar);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills only selected rows; the background behind the others comes from this
    // automatic fill.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // At least 1, because rowAt, rowsInView and paintEvent divide by it.
    m_lineHeight = qMax(1, fontMetrics().lineSpacing());
    horizontalScrollBar()->setSingleStep(qMax(1, fontMetrics().averageCharWidth() * 2));
    updateScrollBars();
}

QByteArray ScanList::line(int row) const
{
    return rowBytes(row).toByteArray();
}

// The view points into m_bytes, so it holds only until rows are added or cleared. The row must
// exist.
QByteArrayView ScanList::rowBytes(int row) const
{
    return QByteArrayView(m_bytes).sliced(startOf(row), m_ends[row] - startOf(row));
}

QString ScanList::text() const
{
    return text(0, offsetOfRow(lineCount()));
}

QString ScanList::text(int start, int end) const
{
    // Only the rows the range touches are put together: the whole list may be long.
    start = qBound(0, start, offsetOfRow(lineCount()));
    end = qBound(start, end, offsetOfRow(lineCount()));
    if (start == end)
        return {};
    const int first = rowAtOffset(start);
    // The end is exclusive, so end - 1 keeps out a row that starts right at it. With rows abc and
    // de, text(2, 5) joins rows 0 and 1 and cuts out c, a line feed and d.
    const int last = rowAtOffset(end - 1);
    QString rows;
    rows.reserve(offsetOfRow(last + 1) - offsetOfRow(first));
    for (int row = first; row <= last; ++row) {
        rows += latin1(rowBytes(row));
        rows += QLatin1Char('\n');
    }
    return rows.mid(start - offsetOfRow(first), end - start);
}

void ScanList::appendLines(const QList<QByteArray> &lines)
{
    if (lines.isEmpty())
        return;
    QScrollBar *bar = verticalScrollBar();
    // Read before the rows go in, since the larger maximum would make a list at its end look
    // scrolled up. A list that fits the view has 0 for both and so follows the end.
    const bool followingTheEnd = bar->value() == bar->maximum();
    const int first = lineCount();
    const int firstOffset = int(m_bytes.size()) + first;
    for (const QByteArray &line : lines) {
        m_bytes += line;
        m_ends.append(m_bytes.size());
    }
    measureWidth(first);
    updateScrollBars(followingTheEnd);
    // Scrolling exposed the new rows already where it happened; elsewhere they show in place.
    const QRect added = (rowRect(first) | rowRect(lineCount() - 1)) & viewport()->rect();
    if (!added.isEmpty())
        viewport()->update(added);

    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, firstOffset,
                                         text(firstOffset, offsetOfRow(lineCount())));
        QAccessible::updateAccessibility(&event);
    }
    emit textChanged();
}

void ScanList::clear()
{
    // Taken before the bytes go, as the removal event needs the old text.
    const QString removed = QAccessible::isActive() ? text() : QString();
    m_bytes.clear();
    m_ends.clear();
    m_widest = 0;
    m_anchor = m_current = -1;
    updateScrollBars();
    viewport()->update();
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, 0, removed);
        QAccessible::updateAccessibility(&event);
    }
    emit textChanged();
}

// The first row becomes the anchor and the last the current row, in either order: selectRows(5, 3)
// keeps 5 as the anchor and selects 3 to 5. A negative first row, or an empty list, clears the
// selection.
void ScanList::selectRows(int first, int last)
{
    if (first < 0 || lineCount() == 0) {
        m_anchor = m_current = -1;
    } else {
        m_anchor = qBound(0, first, lineCount() - 1);
        m_current = qBound(0, last, lineCount() - 1);
    }
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, -1, -1);
        if (m_anchor >= 0)
            event.setSelection(offsetOfRow(selectionFirst()), offsetOfRow(selectionLast() + 1));
        QAccessible::updateAccessibility(&event);
    }
}

void ScanList::selectAll()
{
    selectRows(0, lineCount() - 1);
}

QString ScanList::selectedText() const
{
    if (m_anchor < 0)
        return {};
    return text(offsetOfRow(selectionFirst()), offsetOfRow(selectionLast() + 1));
}

void ScanList::copy() const
{
    if (m_anchor >= 0)
        QGuiApplication::clipboard()->setText(selectedText());
}

// With rows abc and de, m_ends holds 3 and 5, so the rows start at offsets 0 and 4, and row 2, one
// past the last, gives 7, the length of the text.
int ScanList::offsetOfRow(int row) const
{
    // Each row is followed by a line feed; one past the last row is the end of the text.
    row = qBound(0, row, lineCount());
    return int(startOf(row)) + row;
}

// Binary search for the first row whose line feed lies at or after the offset: with rows abc and
// de, 3 is still row 0 and 4 is row 1. An offset past the end gives the last row, and an empty
// list gives -1.
int ScanList::rowAtOffset(int offset) const
{
    int low = 0;
    int high = lineCount() - 1;
    if (high < 0)
        return -1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (offset <= int(m_ends[middle]) + middle) // at or before the row's line feed
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

QRect ScanList::rowRect(int row) const
{
    return {0, Margin + (row - verticalScrollBar()->value()) * m_lineHeight, viewport()->width(),
            m_lineHeight};
}

// With 16-pixel rows, scroll value 10 and y 40, (40 - 4) / 16 is 2, so the row is 12. The
// viewport's height is no limit here: a drag below the view gives a row further down, and
// moveCurrent scrolls to it.
int ScanList::rowAt(QPoint viewportPoint) const
{
    if (viewportPoint.y() < Margin)
        return -1;
    const int row = verticalScrollBar()->value() + (viewportPoint.y() - Margin) / m_lineHeight;
    return row < lineCount() ? row : -1;
}

int ScanList::textLeft() const
{
    return Margin - horizontalScrollBar()->value();
}

// Scrolls no further than needed: with 6 rows in view from row 10, asking for row 16 makes row 11
// the top one.
void ScanList::scrollToRow(int row)
{
    QScrollBar *bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + rowsInView())
        bar->setValue(row - rowsInView() + 1);
}

// Counts whole rows, leaving out one cut by the lower edge, but gives at least 1 so that a page
// step still moves in a very low view.
int ScanList::rowsInView() const
{
    return qMax(1, (viewport()->height() - Margin) / m_lineHeight);
}

void ScanList::updateScrollBars(bool showTheEnd)
{
    // Only what changed is set: every call would make a scroll bar look again.
    if (m_verticalBar->pageStep() != rowsInView())
        m_verticalBar->setPageStep(rowsInView());
    // The scroll value that puts the last row at the bottom: 100 rows with 6 in view give 94.
    const int lastTop = qMax(0, lineCount() - rowsInView());
    if (m_verticalBar->maximum() != lastTop || (showTheEnd && m_verticalBar->value() != lastTop))
        m_verticalBar->setRangeAndValue(0, lastTop, showTheEnd ? lastTop : m_verticalBar->value());

    QScrollBar *horizontal = horizontalScrollBar();
    // Read after the vertical bar is set, because that bar's appearing can narrow the viewport.
    const int width = viewport()->width();
    if (horizontal->pageStep() != width)
        horizontal->setPageStep(width);
    const int overhang = qMax(0, m_widest + 2 * Margin - width);
    if (horizontal->maximum() != overhang)
        horizontal->setRange(0, overhang);
}

// The widest row only grows here, so after a change of font or a narrower view the caller sets it
// to 0 and measures from row 0.
void ScanList::measureWidth(int firstRow)
{
    // Only a row that may be wider than the view and the widest so far is measured, judged by
    // its length in the font's widest character: codes are usually far narrower than the list.
    const QFontMetrics metrics = fontMetrics();
    for (int row = firstRow; row < lineCount(); ++row) {
        const qsizetype length = m_ends[row] - startOf(row);
        const int mayMatterFrom = qMax(m_widest, viewport()->width() - 2 * Margin);
        // In a 300-pixel view 292 are free: with a widest character of 12 pixels, 24 bytes (288)
        // are passed over and 25 (300) are measured.
        if (length * metrics.maxWidth() > mayMatterFrom)
            m_widest = qMax(m_widest, metrics.horizontalAdvance(latin1(rowBytes(row))));
    }
}

void ScanList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int top = verticalScrollBar()->value();
    const int firstRow = top + qMax(0, (area.top() - Margin) / m_lineHeight);
    // In an empty list this is -1, so the loop does not run.
    const int lastRow = qMin(lineCount() - 1, top + qMax(0, (area.bottom() - Margin) / m_lineHeight));
    const int x = textLeft();
    const int ascent = fontMetrics().ascent();
    const QPalette &colours = palette();
    for (int row = firstRow; row <= lastRow; ++row) {
        const QRect rect = rowRect(row);
        if (m_anchor >= 0 && row >= selectionFirst() && row <= selectionLast()) {
            painter.fillRect(rect, colours.brush(QPalette::Highlight));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else {
            painter.setPen(colours.color(QPalette::Text));
        }
        const QByteArrayView bytes = rowBytes(row);
        const QPoint baseline(x, rect.top() + ascent);
        if (const std::optional<QGlyphRun> glyphs = m_glyphs.run(bytes))
            painter.drawGlyphRun(baseline, *glyphs);
        else
            painter.drawText(baseline, latin1(bytes));
    }
}

void ScanList::scrollContentsBy(int dx, int dy)
{
    // Vertical steps are rows; the rows still in view move instead of being drawn again.
    viewport()->scroll(dx, dy * m_lineHeight);
}

void ScanList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rows left unmeasured because they fitted may not fit a narrower view.
    if (event->size().width() < event->oldSize().width()) {
        m_widest = 0;
        measureWidth(0);
    }
    // Needed for a change of height too, which alters how many rows fit.
    updateScrollBars();
}

void ScanList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Glyphs, line height and widths belong to the old font, so they are renewed before the
        // scroll bars are fitted from them.
        m_glyphs = Latin1Glyphs(font());
        m_lineHeight = qMax(1, fontMetrics().lineSpacing());
        m_widest = 0;
        measureWidth(0);
        updateScrollBars();
        viewport()->update();
    }
}

// Needs at least one row, which the callers make sure of, as the upper bound would otherwise be
// -1. Extending keeps the anchor: from anchor 5, moving to 3 selects 3 to 5, and then moving to 7
// selects 5 to 7.
void ScanList::moveCurrent(int row, bool extend)
{
    row = qBound(0, row, lineCount() - 1);
    selectRows(extend && m_anchor >= 0 ? m_anchor : row, row);
    scrollToRow(row);
}

void ScanList::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // With no current row, keys start from the top row in view, and Up and Down select that row
    // itself. Targets may run out of range, since moveCurrent clamps them.
    const int from = m_current >= 0 ? m_current : verticalScrollBar()->value();
    int to;
    switch (event->key()) {
    case Qt::Key_Up:
        to = m_current >= 0 ? from - 1 : from;
        break;
    case Qt::Key_Down:
        to = m_current >= 0 ? from + 1 : from;
        break;
    case Qt::Key_PageUp:
        to = from - rowsInView();
        break;
    case Qt::Key_PageDown:
        to = from + rowsInView();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = lineCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (lineCount() > 0)
        moveCurrent(to, event->modifiers().testFlag(Qt::ShiftModifier));
}

void ScanList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press in the top margin or below the last row clears the selection, and with no anchor
    // left a drag from there selects nothing.
    const int row = rowAt(event->position().toPoint());
    if (row < 0)
        selectRows(-1, -1);
    else
        moveCurrent(row, event->modifiers().testFlag(Qt::ShiftModifier));
}

void ScanList::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0 || lineCount() == 0)
        return;
    const QPoint point = event->position().toPoint();
    int row = rowAt(point);
    if (row < 0) // above the rows or below the last one
        row = point.y() < Margin ? verticalScrollBar()->value() : lineCount() - 1;
    moveCurrent(row, true);
}

void ScanList::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &ScanList::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_anchor >= 0);
    QAction *selectAllAction = menu.addAction(tr("Select All"), this, &ScanList::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(lineCount() > 0);
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}
