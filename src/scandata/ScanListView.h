#pragma once

#include <QListView>

class QAction;
class WidestRowDelegate;

// The serial-mode list of the scan data window: one read-only row per code. Selected rows are
// copied, one code a line, with Ctrl+C or the context menu. It follows the end while the end is
// shown; rows are as wide as the widest, so long codes scroll sideways.
class ScanListView : public QListView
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
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void measureRows(int first, int last);

    WidestRowDelegate *m_widest;
    QAction *m_copy;
    bool m_showingTheEnd = true;
};
