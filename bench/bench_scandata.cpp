// Drives the scan data window in serial mode through a pseudo-terminal, as a scanner uploading
// codes would, and prints what it measured against the goals:
//  - codes streamed as fast as the pseudo-terminal takes them are all shown, at 20,000 a second
//    or more;
//  - showing one more code costs no more at the 100,000th entry than twice what it costs at the
//    1,000th (median of single codes sent one at a time, until the list is painted);
//  - with the window open and nothing arriving the process uses under 1% of a core.

#include "PortEnumerator.h"
#include "ProcessCpu.h"
#include "RIC.h"
#include "RX.h"
#include "VirtualPort.h"
#include "Waits.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int TotalCodes = 100'000;
constexpr int Probes = 201;
constexpr int IdleMs = 5000;

QByteArray code(int n)
{
    return QByteArray::number(n).rightJustified(12, '0') + "\r\n";
}

// Ends when the viewport has painted after `done` became true, or after the time-out.
class ShownWaiter : public QObject
{
public:
    ShownWaiter(QPlainTextEdit &list, std::function<bool()> done) : m_list(list), m_done(std::move(done))
    {
        m_list.viewport()->installEventFilter(this);
        connect(&m_list, &QPlainTextEdit::textChanged, this, [this] {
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
    QPlainTextEdit &m_list;
    std::function<bool()> m_done;
    bool m_reached = false;
    QEventLoop m_loop;
};

// Median microseconds from sending one code to the list painted with it.
double probeShowCost(VirtualPort &scanner, RX &rx, QPlainTextEdit &list, int &next)
{
    std::vector<double> micros;
    for (int i = 0; i < Probes; ++i) {
        const int target = rx.entryCount() + 1;
        ShownWaiter shown(list, [&] { return rx.entryCount() >= target; });
        QElapsedTimer clock;
        clock.start();
        scanner.send(code(next++));
        if (!shown.wait(5000))
            return -1;
        micros.push_back(clock.nsecsElapsed() / 1000.0);
    }
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    return micros[micros.size() / 2];
}

double idleCpuPercent()
{
    QElapsedTimer wall;
    wall.start();
    const qint64 before = processCpuMs();
    WaitMilliseconds(IdleMs);
    return 100.0 * double(processCpuMs() - before) / double(wall.elapsed());
}

struct Row
{
    const char *figure;
    QString measured;
    const char *goal;
    bool holds;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dev;
    QTemporaryDir data;
    VirtualPort scanner(dev.path());
    if (!scanner.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 2;
    }
    RIC ric(dev.path(), PortEnumerator(dev.path(), {}));
    ric.show();
    ric.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentText(scanner.linkName());
    ric.findChild<QToolButton *>(QStringLiteral("Command1"))->click();
    if (!ric.connection().isConnected()) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(ric.comm1().errorString()));
        return 2;
    }

    RX rx(ric.connection(), RX::Mode::Serial, data.path(), &ric);
    auto *list = rx.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
    rx.show();
    WaitMilliseconds(RX::StartDelayMs + 100);

    // Every code the run sends, probes included, in order.
    QByteArray expected;
    expected.reserve(qsizetype(TotalCodes + Probes) * 14);
    for (int n = 0; n < TotalCodes + Probes; ++n)
        expected += code(n);

    const double idleEmpty = idleCpuPercent();

    // Fill, then time single codes with the 1,000th in their middle.
    int next = 1000 - 1 - Probes / 2;
    scanner.send(expected.left(qsizetype(next) * 14));
    ShownWaiter(*list, [&] { return rx.entryCount() >= next; }).wait(10000);
    const double costAt1k = probeShowCost(scanner, rx, *list, next);

    // Stream everything up to the 99,999th as fast as the pseudo-terminal takes it.
    const int streamFrom = next;
    const int streamTo = TotalCodes - 1 - Probes / 2; // the 100,000th again in the probes' middle
    const QByteArray stream = expected.mid(qsizetype(streamFrom) * 14, qsizetype(streamTo - streamFrom) * 14);
    ShownWaiter streamed(*list, [&] { return rx.entryCount() >= streamTo; });
    QElapsedTimer streamClock;
    streamClock.start();
    std::thread sender([&] {
        for (qsizetype at = 0; at < stream.size(); at += 4096)
            scanner.send(stream.mid(at, 4096));
    });
    const bool allStreamed = streamed.wait(120'000);
    const double streamSeconds = streamClock.nsecsElapsed() / 1e9;
    sender.join();
    const double codesPerSecond = (streamTo - streamFrom) / streamSeconds;
    next = streamTo;

    const double costAt100k = probeShowCost(scanner, rx, *list, next);
    const double idleFull = idleCpuPercent();

    const QByteArray got = rx.listBytes().value_or(QByteArray());
    const qsizetype sent = qsizetype(next) * 14;
    const bool exact = got == expected.left(sent);
    const int lost = next - rx.entryCount();
    const double ratio = costAt1k > 0 ? costAt100k / costAt1k : -1;

    const QList<Row> rows{
        {"codes shown per second (streamed)", QString::number(codesPerSecond, 'f', 0), ">= 20000",
         allStreamed && codesPerSecond >= 20000},
        {"codes lost or changed", QStringLiteral("%1 of %2%3").arg(lost).arg(next).arg(exact ? "" : ", bytes differ"),
         "0", lost == 0 && exact},
        {"show one code at entry 1,000 (us, median)", QString::number(costAt1k, 'f', 0), "-", costAt1k > 0},
        {"show one code at entry 100,000 (us, median)", QString::number(costAt100k, 'f', 0), "-", costAt100k > 0},
        {"cost 100,000th / 1,000th", QString::number(ratio, 'f', 2), "<= 2.00", ratio > 0 && ratio <= 2.0},
        {"idle CPU, window open, empty list (% core)", QString::number(idleEmpty, 'f', 2), "< 1", idleEmpty < 1.0},
        {"idle CPU, window open, 100,000 entries (% core)", QString::number(idleFull, 'f', 2), "< 1", idleFull < 1.0},
    };

    std::printf("%-48s %16s %10s %6s\n", "figure", "measured", "goal", "holds");
    bool allHold = true;
    for (const Row &row : rows) {
        std::printf("%-48s %16s %10s %6s\n", row.figure, qPrintable(row.measured), row.goal,
                    row.holds ? "yes" : "NO");
        allHold = allHold && row.holds;
    }
    rx.close();
    return allHold ? 0 : 1;
}
