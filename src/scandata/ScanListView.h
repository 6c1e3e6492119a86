#pragma once

#include <QTableView>

class QAction;

// The serial-mode list of the scan data window, over ScanCodes: one read-only row per code.
// Selected rows are copied, one code a line, with Ctrl+C or the context menu. It follows the end
// while the end is shown; rows are as wide as the widest, so long codes scroll sideways (measured
// by ScanCodes::LengthRole, so as not to make every row's text). A one-column table, not a
// QListView: a list view lays out every row again on each insertion, a cost that grows with the
// list; the table takes row positions from its header. Rows only ever come at the end: a showing
// of new rows repaints those rows (scrolled into view or not) and nothing else.
class ScanListView : public QTableView
{
    Q_OBJECT

public:
    explicit ScanListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void doItemsLayout() override;
    // The selected codes in order, whole even where their row is cut, each followed by a line feed.
    QString selectedText() const;

public slots:
    void copy() const;
    void reset() override;

protected slots:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void showNewRows(int first, int last);
    void measureRows(int first, int last);
    void fitColumn();

    QAction *m_copy;
    int m_widest = 0;
    bool m_showingTheEnd = true;
    bool m_layingOutNewRows = false;
};
