// Ingest: the scan data window in serial mode takes 12-character codes from a pseudo-terminal.
//  - Codes written as fast as the pseudo-terminal takes them: at least 20,000 a second reach the
//    list (counted until the list has painted the last of them), and none is lost or changed.
//  - Entries 1,001 to 2,000 and 99,001 to 100,000 arrive one at a time, each as soon as the one
//    before is shown; appending the later thousand takes at most twice as long as the earlier.

#include "Bench.h"
#include "RX.h"
#include "Waits.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>

#include <thread>

namespace {

constexpr int TotalCodes = 100'000;
constexpr double GoalCodesPerSecond = 20'000;
constexpr double GoalRatio = 2.0;

QByteArray code(int n)
{
    return QByteArray::number(n).rightJustified(12, '0') + "\r\n";
}

// Sends entries [from, to) one at a time, each once the one before is shown; the total
// milliseconds from each send to its code shown, or -1 when one did not come.
double appendOneByOne(VirtualPort &scanner, RX &rx, int from, int to)
{
    qint64 nanos = 0;
    for (int n = from; n < to; ++n) {
        QElapsedTimer clock;
        clock.start();
        scanner.send(code(n));
        if (!waitPainted(rx, [&] { return listRows(rx).rowCount() > n; }, 5000))
            return -1;
        nanos += clock.nsecsElapsed();
    }
    return double(nanos) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    return runBench(argc, argv, [](Session &session) -> QList<BenchRow> {
        VirtualPort &scanner = *session.scanner;
        QTemporaryDir data;
        RX rx(session.ric->session(), RX::Mode::Serial, data.path(), session.ric.get());
        rx.show();
        WaitMilliseconds(RX::StartDelayMs + 100);

        // Entry k (counted from 1) is codes[k - 1].
        QList<QByteArray> codes;
        for (int n = 0; n < TotalCodes; ++n)
            codes.append(code(n));
        // More than the pseudo-terminal holds: written from a thread while the window reads.
        std::thread filler([&] { scanner.send(codes.mid(0, 1000).join()); });
        waitPainted(rx, [&] { return listRows(rx).rowCount() >= 1000; }, 10'000);
        filler.join();
        const double early = appendOneByOne(scanner, rx, 1000, 2000);

        const int streamFrom = 2000;
        const int streamTo = TotalCodes - 1000;
        const QByteArray stream = codes.mid(streamFrom, streamTo - streamFrom).join();
        QElapsedTimer streamClock;
        streamClock.start();
        std::thread sender([&] { scanner.send(stream); });
        const bool allStreamed = waitPainted(rx, [&] { return listRows(rx).rowCount() >= streamTo; }, 120'000);
        const double codesPerSecond = (streamTo - streamFrom) / (double(streamClock.nsecsElapsed()) / 1e9);
        sender.join();

        const double late = appendOneByOne(scanner, rx, streamTo, TotalCodes);
        const bool exact = rx.listBytes().value_or(QByteArray()) == codes.join();
        const int lost = TotalCodes - rx.entryCount();
        const double ratio = early > 0 && late > 0 ? late / early : -1;
        rx.close();
        return {
            {QStringLiteral("4 ingest: codes listed per second, streamed"), QString::number(codesPerSecond, 'f', 0),
             QStringLiteral(">= %1").arg(GoalCodesPerSecond), allStreamed && codesPerSecond >= GoalCodesPerSecond},
            {QStringLiteral("4 ingest: codes lost or changed"),
             QStringLiteral("%1 of %2%3").arg(lost).arg(TotalCodes).arg(exact ? "" : ", bytes differ"),
             QStringLiteral("0"), lost == 0 && exact},
            {QStringLiteral("4 ingest: append 99,001-100,000 / 1,001-2,000 (ms)"),
             QStringLiteral("%1 / %2 = %3").arg(late, 0, 'f', 0).arg(early, 0, 'f', 0).arg(ratio, 0, 'f', 2),
             QStringLiteral("<= %1").arg(GoalRatio), ratio > 0 && ratio <= GoalRatio},
        };
    });
}
