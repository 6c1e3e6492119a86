#include "ModalWatcher.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Marks a window some watcher has acted on, so no other watcher takes it too.
constexpr char TakenProperty[] = "modalWatcherTook";

} // namespace

ModalWatcher::ModalWatcher(Unexpected unexpected, QObject *parent)
    : QObject(parent), m_unexpected(unexpected)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::check);
    m_timer.start();
}

bool ModalWatcher::isMessageBox(QWidget &widget)
{
    return qobject_cast<QMessageBox *>(&widget);
}

void ModalWatcher::check()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->property(TakenProperty).toBool())
        return;

    Action action;
    if (!m_actions.isEmpty() && m_actions.first().takes(*modal))
        action = m_actions.takeFirst();
    else if (m_each.takes && m_each.takes(*modal))
        action = m_each;
    else if (m_unexpected == Unexpected::Close && !isMessageBox(*modal))
        action = {nullptr, [](QWidget &w) { w.close(); }, false};
    else
        return;

    modal->setProperty(TakenProperty, true);
    m_opened << modal->objectName();
    // The action may run a nested event loop (a send, a message box); the timer keeps firing in it.
    action.run(*modal);
}
