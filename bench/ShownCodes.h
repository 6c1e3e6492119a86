#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>

#include <functional>

class RX;
class QWidget;

// What the scan data window's serial list shows. The one place the benchmarks look into the list;
// everything else goes through the window.
namespace ShownCodes {

int rowCount(const RX &rx);
// The last row's bytes; empty when the list is empty.
QByteArray lastRow(const RX &rx);
// Calls back each time rows have been added to the list.
void onRowsAdded(RX &rx, QObject *context, std::function<void()> callback);

// Waits until `done` holds and the list has painted since: the moment a user sees the codes.
class PaintedWaiter : public QObject
{
public:
    PaintedWaiter(RX &rx, std::function<bool()> done);
    ~PaintedWaiter() override;
    // False on time-out.
    bool wait(int timeoutMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_viewport;
    std::function<bool()> m_done;
    bool m_reached = false;
    QEventLoop m_loop;
};

} // namespace ShownCodes
