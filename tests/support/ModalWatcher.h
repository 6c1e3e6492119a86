#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <type_traits>

class QMessageBox;

// Acts on the modal windows a test provokes, from inside their own event loops. Each time a
// widget becomes the active modal widget for the first time, the first watcher whose next action
// takes it runs that action (once). Message boxes are left to MessageBoxAnswerer unless an action
// asks for QMessageBox itself. A window no action takes is closed when the watcher says so, so a
// test fails instead of hanging in a window it did not expect.
class ModalWatcher : public QObject
{
    Q_OBJECT

public:
    enum class Unexpected { Leave, Close };

    explicit ModalWatcher(Unexpected unexpected = Unexpected::Leave, QObject *parent = nullptr);

    // Runs action on the next modal window of type T, in the order the actions were queued.
    template<typename T = QWidget>
    void onNext(std::type_identity_t<std::function<void(T &)>> action)
    {
        m_actions.append({takes<T>, [action](QWidget &w) { action(static_cast<T &>(w)); }, false});
    }
    // Runs action on every modal window of type T that no queued action takes.
    template<typename T = QWidget>
    void onEach(std::type_identity_t<std::function<void(T &)>> action)
    {
        m_each = {takes<T>, [action](QWidget &w) { action(static_cast<T &>(w)); }, true};
    }

    // The object names of the windows acted on (closed ones too), in order.
    QStringList opened() const { return m_opened; }
    int openedCount() const { return int(m_opened.size()); }
    // Queued actions that have not run yet.
    int pending() const { return int(m_actions.size()); }

private:
    struct Action
    {
        std::function<bool(QWidget &)> takes;
        std::function<void(QWidget &)> run;
        bool repeats;
    };

    template<typename T>
    static bool takes(QWidget &widget)
    {
        return qobject_cast<T *>(&widget) && (std::is_same_v<T, QMessageBox> || !isMessageBox(widget));
    }
    static bool isMessageBox(QWidget &widget);
    void check();

    QTimer m_timer;
    QList<Action> m_actions;
    Action m_each;
    Unexpected m_unexpected;
    QStringList m_opened;
};

// Runs action once, on the first window of type T that becomes the active modal window while it
// lives.
template<typename T>
class WhenModal
{
public:
    explicit WhenModal(std::type_identity_t<std::function<void(T &)>> action)
    {
        m_watcher.onNext<T>(std::move(action));
    }
    bool done() const { return m_watcher.pending() == 0; }

private:
    ModalWatcher m_watcher;
};
