#pragma once

#include <QAccessibleWidget>

class ScanList;

// What screen readers learn of the scan list: a read-only, multi-line text whose text is the list,
// with the selected rows as its selection.
class ScanListAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ScanListAccessible(ScanList *list);

    // The factory QAccessible asks for an interface; answers for ScanList only.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    ScanList *list() const;
};
