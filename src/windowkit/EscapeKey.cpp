#include "EscapeKey.h"

#include <QDialog>
#include <QKeyEvent>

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

void keepOpenOnEscape(QDialog &dialog)
{
    dialog.installEventFilter(new EscapeFilter(&dialog));
}
