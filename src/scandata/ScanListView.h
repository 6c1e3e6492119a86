#pragma once

#include <QTableView>

class QAction;

// The serial-mode list of the scan data window: one row per code, read-only. Rows are selected
// with the mouse or the keyboard (Shift and Ctrl extend) and copied, one code a line, with Ctrl+C
// or the context menu. It follows the end while the end is shown; a reader further up is left in
// place. Rows are one line each and as wide as the widest, so long codes scroll sideways.
// A one-column table rather than a QListView: a list view lays out every row again on each
// insertion, which at the line's full rate costs a growing share of a core as the list grows; the
// table's row positions come from its header and stay cheap however many codes there are.
class ScanListView : public QTableView
{
    Q_OBJECT

public:
    explicit ScanListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // The selected rows in order, each followed by a line feed.
    QString selectedText() const;

public slots:
    void copy() const;
    void reset() override;

protected slots:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void measureRows(int first, int last);
    void fitColumn();

    QAction *m_copy;
    int m_widest = 0;
    bool m_showingTheEnd = true;
};
