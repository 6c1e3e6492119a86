/*
 * Watches a window for its first paint, then prints the monotonic time and leaves the
 * application's event loop with status 0.
 */
#include "ShownReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Further paints can arrive before the queued report runs; the flag keeps them from
        // queuing another.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Stamped once the paint has been done and handed on, not when it starts.
            QTimer::singleShot(0, this, [] {
                timespec ts {};
                ::clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

void reportWhenShown(QWidget &window)
{
    // The window owns the filter as its child, so both go together.
    window.installEventFilter(new FirstPaint(&window));
}
