/*
 * Answers a screen reader's questions by translating between text offsets, rows and screen
 * positions. It keeps no text or selection of its own: each answer is worked out from the list at
 * the time of the call, with offsets that count a line feed after every row. Changes of selection
 * and position go back through the list's selectRows and scrollToRow.
 */
#include "ScanListAccessible.h"

#include "ScanList.h"


ScanListAccessible::ScanListAccessible(ScanList *list)
    : QAccessibleWidget(list, QAccessible::EditableText)
{
}

// The cast relies on the class name matching. Returning null for other objects leaves them to
// other factories.
QAccessibleInterface *ScanListAccessible::create(const QString &className, QObject *object)
{
    if (className == QLatin1String("ScanList") && object && object->isWidgetType())
        return new ScanListAccessible(static_cast<ScanList *>(object));
    return nullptr;
}

ScanList *ScanListAccessible::list() const
{
    return static_cast<ScanList *>(widget());
}

QAccessible::State ScanListAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString ScanListAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return list()->text();
    return QAccessibleWidget::text(type);
}

// The cast before the conversion to void * matters: the text interface is a second base class with
// its own address inside the object, and the caller takes the pointer as exactly that type.
void *ScanListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void ScanListAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || list()->selectionFirst() < 0)
        return;
    *startOffset = list()->offsetOfRow(list()->selectionFirst());
    *endOffset = list()->offsetOfRow(list()->selectionLast() + 1);
}

int ScanListAccessible::selectionCount() const
{
    return list()->selectionFirst() < 0 ? 0 : 1;
}

// The list holds a single run of rows, so adding a selection replaces the present one.
void ScanListAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ScanListAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        list()->selectRows(-1, -1);
}

// The end is exclusive: with rows abc and de, 2 to 4 selects row 0 alone, and 2 to 5 selects both.
// An empty range selects the row it lies in; in an empty list the row is -1, which clears the
// selection.
void ScanListAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // Whole rows are selected: every row the range touches.
    list()->selectRows(list()->rowAtOffset(startOffset),
                       list()->rowAtOffset(qMax(startOffset, endOffset - 1)));
}

int ScanListAccessible::cursorPosition() const
{
    const int first = list()->selectionFirst();
    return first < 0 ? 0 : list()->offsetOfRow(first);
}

// Only scrolls; cursorPosition keeps reporting the start of the selection.
void ScanListAccessible::setCursorPosition(int position)
{
    list()->scrollToRow(list()->rowAtOffset(position));
}

QString ScanListAccessible::text(int startOffset, int endOffset) const
{
    return list()->text(startOffset, endOffset);
}

int ScanListAccessible::characterCount() const
{
    return list()->offsetOfRow(list()->lineCount());
}

QRect ScanListAccessible::characterRect(int offset) const
{
    const int row = list()->rowAtOffset(offset);
    if (row < 0)
        return {};
    const QString line = QString::fromLatin1(list()->line(row));
    const int column = offset - list()->offsetOfRow(row);
    const QFontMetrics metrics = list()->fontMetrics();
    const QRect rowRect = list()->rowRect(row);
    const int x = list()->textLeft() + metrics.horizontalAdvance(line.left(column));
    // The line feed has no glyph, so its rectangle is 1 pixel wide.
    const int width = column < line.size() ? metrics.horizontalAdvance(line.at(column)) : 1;
    const QRect inViewport(x, rowRect.top(), width, rowRect.height());
    return {list()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size()};
}

int ScanListAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint inViewport = list()->viewport()->mapFromGlobal(point);
    const int row = list()->rowAt(inViewport);
    if (row < 0)
        return -1;
    const QString line = QString::fromLatin1(list()->line(row));
    const QFontMetrics metrics = list()->fontMetrics();
    int x = list()->textLeft();
    // Finds the first character whose right edge lies beyond the point. With text from x 4 and
    // 8-pixel characters the edges are 12, 20 and 28, so x 21 gives column 2; a point left of the
    // text gives column 0.
    for (int column = 0; column < line.size(); ++column) {
        x += metrics.horizontalAdvance(line.at(column));
        if (inViewport.x() < x)
            return list()->offsetOfRow(row) + column;
    }
    return list()->offsetOfRow(row) + int(line.size()); // the row's line feed
}

void ScanListAccessible::scrollToSubstring(int startIndex, int /*endIndex*/)
{
    list()->scrollToRow(list()->rowAtOffset(startIndex));
}

QString ScanListAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One plain run: the list has no formatting.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
