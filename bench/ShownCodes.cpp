/*
 * Reads the serial list through its item view's model and waits for codes to be painted. A
 * PaintedWaiter tests its condition when rows are inserted and when wait() begins; once that has
 * held, the next paint of the viewport ends its event loop.
 */
#include "ShownCodes.h"

#include "RX.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QAbstractItemView>
#include <QTimer>

namespace ShownCodes {

namespace {

QAbstractItemView *list(const RX &rx)
{
    return rx.findChild<QAbstractItemView *>(QStringLiteral("Text1"));
}

} // namespace

// The rows the view has been told of; the window hands codes to it in batches.
int rowCount(const RX &rx)
{
    return list(rx)->model()->rowCount();
}

QByteArray lastRow(const RX &rx)
{
    const QAbstractItemModel *rows = list(rx)->model();
    const int count = rows->rowCount();
    return count > 0 ? rows->index(count - 1, 0).data().toString().toLatin1() : QByteArray();
}

void onRowsAdded(RX &rx, QObject *context, std::function<void()> callback)
{
    // The connection ends when context is destroyed, so whatever the callback captures must live
    // at least that long.
    QObject::connect(list(rx)->model(), &QAbstractItemModel::rowsInserted, context,
                     [callback = std::move(callback)] { callback(); });
}

PaintedWaiter::PaintedWaiter(RX &rx, std::function<bool()> done)
    : m_viewport(list(rx)->viewport()), m_done(std::move(done))
{
    m_viewport->installEventFilter(this);
    onRowsAdded(rx, this, [this] {
        if (!m_reached && m_done())
            m_reached = true;
    });
}

PaintedWaiter::~PaintedWaiter()
{
    m_viewport->removeEventFilter(this);
}

bool PaintedWaiter::wait(int timeoutMs)
{
    // The codes may be listed already, in which case no further insertion might come to test the
    // condition.
    if (!m_reached && m_done())
        m_reached = true;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
    timeout.start(timeoutMs);
    return m_loop.exec() == 0;
}

bool PaintedWaiter::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the viewport handles the paint, so the exit is queued to follow it.
    if (event->type() == QEvent::Paint && m_reached)
        QTimer::singleShot(0, &m_loop, [this] { m_loop.exit(0); });
    return QObject::eventFilter(watched, event);
}

} // namespace ShownCodes
