// Ingest: the scan data window in serial mode takes 12-character codes from a pseudo-terminal.
//  - Codes written as fast as the pseudo-terminal takes them: at least 20,000 a second reach the
//    list (counted until the list has painted the last of them), and none is lost or changed.
//  - Entries 1,001 to 2,000 and 99,001 to 100,000 arrive one at a time, each as soon as the one
//    before is shown; appending the later thousand takes at most twice as long as the earlier.

#include "BenchRow.h"
#include "RX.h"
#include "Session.h"
#include "Waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <thread>

namespace {

constexpr int TotalCodes = 100'000;
constexpr int CodeSize = 14; // 12 characters, CR, LF
constexpr double GoalCodesPerSecond = 20'000;
constexpr double GoalRatio = 2.0;

QByteArray code(int n)
{
    return QByteArray::number(n).rightJustified(12, '0') + "\r\n";
}

// Ends when the list has painted after `done` became true, or after the time-out.
class ShownWaiter : public QObject
{
public:
    ShownWaiter(QListView &list, std::function<bool()> done) : m_list(list), m_done(std::move(done))
    {
        m_list.viewport()->installEventFilter(this);
        connect(m_list.model(), &QAbstractItemModel::rowsInserted, this, [this] {
            if (!m_reached && m_done())
                m_reached = true;
        });
    }
    ~ShownWaiter() override { m_list.viewport()->removeEventFilter(this); }

    bool wait(int timeoutMs)
    {
        if (!m_reached && m_done())
            m_reached = true;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
        timeout.start(timeoutMs);
        return m_loop.exec() == 0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_reached)
            QTimer::singleShot(0, &m_loop, [this] { m_loop.exit(0); });
        return QObject::eventFilter(watched, event);
    }

private:
    QListView &m_list;
    std::function<bool()> m_done;
    bool m_reached = false;
    QEventLoop m_loop;
};

// Sends entries [from, to) one at a time, each once the one before is shown; the total
// milliseconds from each send to its code shown, or -1 when one did not come.
double appendOneByOne(FarSide &scanner, RX &rx, QListView &list, int from, int to)
{
    qint64 nanos = 0;
    for (int n = from; n < to; ++n) {
        ShownWaiter shown(list, [&] { return rx.entryCount() > n; });
        QElapsedTimer clock;
        clock.start();
        scanner.send(code(n));
        if (!shown.wait(5000))
            return -1;
        nanos += clock.nsecsElapsed();
    }
    return double(nanos) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session session;
    if (session.reportFailure())
        return 2;
    FarSide &scanner = session.scanner();
    QTemporaryDir data;
    RX rx(session.ric().connection(), RX::Mode::Serial, data.path(), &session.ric());
    auto *list = rx.findChild<QListView *>(QStringLiteral("Text1"));
    rx.show();
    WaitMilliseconds(RX::StartDelayMs + 100);

    QByteArray expected;
    expected.reserve(qsizetype(TotalCodes) * CodeSize);
    for (int n = 0; n < TotalCodes; ++n)
        expected += code(n);

    // Entry k (counted from 1) is code(k - 1).
    // More than the pseudo-terminal holds: written from a thread while the window reads.
    std::thread filler([&] { scanner.send(expected.left(1000 * CodeSize)); });
    ShownWaiter(*list, [&] { return rx.entryCount() >= 1000; }).wait(10'000);
    filler.join();
    const double early = appendOneByOne(scanner, rx, *list, 1000, 2000);

    const int streamFrom = 2000;
    const int streamTo = TotalCodes - 1000;
    const QByteArray stream = expected.mid(qsizetype(streamFrom) * CodeSize, qsizetype(streamTo - streamFrom) * CodeSize);
    ShownWaiter streamed(*list, [&] { return rx.entryCount() >= streamTo; });
    QElapsedTimer streamClock;
    streamClock.start();
    std::thread sender([&] { scanner.send(stream); });
    const bool allStreamed = streamed.wait(120'000);
    const double codesPerSecond = (streamTo - streamFrom) / (streamClock.nsecsElapsed() / 1e9);
    sender.join();

    const double late = appendOneByOne(scanner, rx, *list, streamTo, TotalCodes);
    const bool exact = rx.listBytes().value_or(QByteArray()) == expected;
    const int lost = TotalCodes - rx.entryCount();
    const double ratio = early > 0 && late > 0 ? late / early : -1;
    rx.close();

    return printRows({
        {QStringLiteral("4 ingest: codes listed per second, streamed"), fixed(codesPerSecond, 0),
         QStringLiteral(">= %1").arg(GoalCodesPerSecond), allStreamed && codesPerSecond >= GoalCodesPerSecond},
        {QStringLiteral("4 ingest: codes lost or changed"),
         QStringLiteral("%1 of %2%3").arg(lost).arg(TotalCodes).arg(exact ? "" : ", bytes differ"),
         QStringLiteral("0"), lost == 0 && exact},
        {QStringLiteral("4 ingest: append 99,001-100,000 / 1,001-2,000 (ms)"),
         QStringLiteral("%1 / %2 = %3").arg(fixed(late, 0), fixed(early, 0), fixed(ratio, 2)),
         QStringLiteral("<= %1").arg(GoalRatio), ratio > 0 && ratio <= GoalRatio},
    });
}
