#include "EscapeKey.h"

#include <QDialog>
#include <QKeyEvent>

namespace {

class EscapeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key reaches the dialog only when the focused control had no use for it.
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeepOpenOnEscape(QDialog &dialog)
{
    dialog.installEventFilter(new EscapeFilter(&dialog));
}
