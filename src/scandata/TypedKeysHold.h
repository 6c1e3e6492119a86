#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QWidget;

// While a keyboard-mode window shows a message box, the keys a scanner types (characters, blanks,
// TAB, Enter) would move the focus between the box's buttons and press one. A hold keeps them from
// every window that owner opens and, once it ends, types them into list in the order they came.
// Escape, the keys a scanner does not type (arrows and the like) and chords with Alt, Ctrl or Meta
// (the buttons' Alt shortcuts) go on to the box, so the user answers with the mouse, Escape or a
// shortcut. A hold without a list holds nothing.
class TypedKeysHold : public QObject
{
public:
    TypedKeysHold(QWidget *list, QWidget &owner);
    ~TypedKeysHold() override;
    Q_DISABLE_COPY_MOVE(TypedKeysHold)

    // Whether a scanner may have typed the key.
    static bool isTypedKey(const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInOwnedWindow(QObject *object) const;

    struct Key
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
    };

    QPointer<QWidget> m_list;
    QWidget &m_owner;
    QList<Key> m_held;
};
