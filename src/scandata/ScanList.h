#pragma once

#include "Latin1Glyphs.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QList>
#include <QString>

class SteadyScrollBar;

// The serial-mode list of the scan data window: one row per code, drawn from the code's bytes as
// Latin-1. Appending lays out and paints only the rows that come into view, so a scanner sending
// at line rate costs little however long the list grows (a text document relays out and repaints
// what it shows for every line). The list cannot be edited; rows can be selected with the mouse
// or the keyboard and copied. Its text is every row followed by a line feed.
class ScanList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ScanList(QWidget *parent = nullptr);

    // Adds rows at the end. A list showing its end keeps showing it.
    void appendLines(const QList<QByteArray> &lines);
    void clear();

    int lineCount() const { return int(m_ends.size()); }
    QByteArray line(int row) const;
    QString text() const;
    // The text from one offset to another (each row counts its line feed).
    QString text(int start, int end) const;

    // Selected rows, first <= last; none when first is -1.
    int selectionFirst() const { return m_anchor < 0 ? -1 : qMin(m_anchor, m_current); }
    int selectionLast() const { return m_anchor < 0 ? -1 : qMax(m_anchor, m_current); }
    void selectRows(int first, int last);
    QString selectedText() const;
    // The text offset where a row starts, and the row holding a text offset.
    int offsetOfRow(int row) const;
    int rowAtOffset(int offset) const;
    // Where a row is drawn in the viewport, and the row drawn at a viewport point (-1: none).
    QRect rowRect(int row) const;
    int rowAt(QPoint viewportPoint) const;
    // Where the rows' text starts, as x in the viewport.
    int textLeft() const;
    void scrollToRow(int row);

public slots:
    void copy() const;
    void selectAll();

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    qsizetype startOf(int row) const { return row == 0 ? 0 : m_ends[row - 1]; }
    QByteArrayView rowBytes(int row) const;
    int rowsInView() const;
    // Fits the scroll bars to the rows and the view; showTheEnd scrolls to the last row.
    void updateScrollBars(bool showTheEnd = false);
    void measureWidth(int firstRow);
    void moveCurrent(int row, bool extend);

    SteadyScrollBar *m_verticalBar = nullptr;
    QByteArray m_bytes;       // every row's bytes, one after the other
    QList<qsizetype> m_ends;  // where each row ends in m_bytes
    int m_lineHeight = 1;
    Latin1Glyphs m_glyphs;
    int m_widest = 0;         // the widest row that may overhang the view, in pixels
    int m_anchor = -1;        // selection: from the anchor row to the current row
    int m_current = -1;
};
