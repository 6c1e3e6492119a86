/*
 * Fixes a window at its present size and paints it grey, and for dialogs also swallows the Escape
 * key press through an event filter before QDialog can reject on it.
 */
#include "WindowLook.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPalette>

namespace {

class EscapeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A key reaches the dialog only when the focused control had no use for it.
        return event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel);
    }
};

} // namespace

void applyWindowLook(QWidget &window)
{
    window.setFixedSize(window.size());
    // Starts from the window's own palette, so the colours of the other roles stay.
    QPalette grey = window.palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    grey.setColor(QPalette::Button, QColor(224, 224, 224));
    window.setPalette(grey);
    window.setAutoFillBackground(true);
}

void setUpSecondaryWindow(QDialog &dialog)
{
    applyWindowLook(dialog);
    // The dialog is the filter's parent and deletes it.
    dialog.installEventFilter(new EscapeFilter(&dialog));
}
