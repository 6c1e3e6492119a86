/*
 * Queues typed key events bound for the owner's windows through an application-wide event filter,
 * then replays them. The object's lifetime is the hold: the constructor installs the filter, and
 * the destructor removes it and sends the queue to the list.
 */
#include "TypedKeysHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

TypedKeysHold::TypedKeysHold(QWidget *list, QWidget &owner) : m_list(list), m_owner(owner)
{
    if (m_list)
        QCoreApplication::instance()->installEventFilter(this);
}

TypedKeysHold::~TypedKeysHold()
{
    if (!m_list)
        return;
    // Removed before the replay, because sendEvent() also runs application filters and could
    // append to m_held during the loop.
    QCoreApplication::instance()->removeEventFilter(this);
    for (const Key &held : std::as_const(m_held)) {
        // Handling a replayed key may delete the list; the QPointer is then null and the remaining
        // keys are dropped.
        if (!m_list)
            return;
        QKeyEvent typed(held.type, held.key, held.modifiers, held.text, held.autoRepeat);
        QCoreApplication::sendEvent(m_list, &typed);
    }
}

bool TypedKeysHold::isTypedKey(const QKeyEvent &key)
{
    // Shift is not tested, so a capital letter counts as typed.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Escape:
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return !key.text().isEmpty();
    }
}

// A window the owner opened: its own window is the owner's child (a message box parented to it).
bool TypedKeysHold::isInOwnedWindow(QObject *object) const
{
    if (!object->isWidgetType())
        return false;
    const QWidget *window = static_cast<QWidget *>(object)->window();
    // Starts above the window itself, so keys for the owner's own window pass, while boxes nested
    // in boxes are caught.
    for (const QWidget *parent = window->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent == &m_owner)
            return true;
    }
    return false;
}

bool TypedKeysHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isTypedKey(*key) || !isInOwnedWindow(watched))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken here, so no shortcut of the box (a plain letter may be one) acts on it.
        event->accept();
        return true;
    }
    m_held.append({type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
    return true;
}
