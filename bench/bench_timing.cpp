// Timing: the cut window sends its three-frame sequences, one after the other, until more than
// 50 decoder frames have gone out. The far side stamps the bytes as they arrive; the gap before
// each frame (from the packet before it) must never be under 200 ms, its median must be under
// 203 ms and its maximum under 230 ms.

#include "BenchRow.h"
#include "CutCommands.h"
#include "DecoderPacket.h"
#include "Session.h"
#include "Waits.h"
#include "cut.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <pthread.h>
#include <sched.h>

namespace {

constexpr int Frames = 50;

// Presses Yes on the question the next send asks, once it is up. Nothing polls during the
// sequence itself, so the measurement runs alone in the process.
void answerYesWhenAsked()
{
    QTimer::singleShot(5, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
        else
            answerYesWhenAsked();
    });
}

// The far side's reader stamps the bytes, so its stamps are the measurement: on a busy machine it
// must not queue behind other work. It is started while this thread runs at a real-time priority
// (where the system allows it) and keeps that priority; this thread, the program's, returns to
// the normal one at once.
std::unique_ptr<Session> sessionWithRealtimeReader()
{
    const sched_param realtime {sched_get_priority_min(SCHED_FIFO)};
    const bool raised = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realtime) == 0;
    auto session = std::make_unique<Session>();
    if (raised) {
        const sched_param normal {0};
        ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &normal);
    }
    return session;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    const std::unique_ptr<Session> connected = sessionWithRealtimeReader();
    Session &session = *connected;
    if (session.reportFailure())
        return 2;
    VirtualPort &scanner = session.scanner();

    cut window(session.ric().connection(), &session.ric());
    window.show();
    auto *count = window.findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *send = window.findChild<QToolButton *>(QStringLiteral("Command2"));

    // The packets the far side should see, preamble first in every sequence.
    QList<QByteArray> packets;
    QList<bool> isFrame;
    int frames = 0;
    for (int digits = 1; frames < Frames; ++digits) {
        const QString text = QString::number(digits);
        count->setText(text);
        answerYesWhenAsked();
        send->click(); // returns once the sequence is out
        // A user takes a moment before the next send; the last frame is not left to compete
        // with the next question.
        WaitMilliseconds(100);
        packets.append(decoderPreamble());
        isFrame.append(false);
        for (const QByteArray &command : cutCommands(CutEnd::Front, text.rightJustified(2, u'0').toLatin1())) {
            packets.append(*BuildDecoderFrame(command));
            isFrame.append(true);
            ++frames;
        }
    }
    WaitMilliseconds(100);

    // The arrival of each packet's first byte.
    const QList<VirtualPort::Chunk> chunks = scanner.chunks();
    QByteArray received;
    std::vector<qint64> byteStamp;
    for (const VirtualPort::Chunk &chunk : chunks) {
        received += chunk.bytes;
        byteStamp.insert(byteStamp.end(), size_t(chunk.bytes.size()), chunk.nanos);
    }
    const bool exact = received == packets.join();
    std::vector<double> gaps;
    if (exact) {
        size_t at = 0;
        qint64 previous = 0;
        for (qsizetype i = 0; i < packets.size(); ++i) {
            const qint64 stamp = byteStamp[at];
            if (isFrame[i])
                gaps.push_back(double(stamp - previous) / 1e6);
            previous = stamp;
            at += size_t(packets[i].size());
        }
    }
    std::sort(gaps.begin(), gaps.end());
    const bool measured = exact && !gaps.empty();
    const double least = measured ? gaps.front() : -1;
    const double median = measured ? gaps[gaps.size() / 2] : -1;
    const double most = measured ? gaps.back() : -1;
    const QString what = measured ? QString() : QStringLiteral("bytes differ");

    return printRows({
        {QStringLiteral("3 timing: least gap before a frame, %1 frames (ms)").arg(gaps.size()),
         measured ? fixed(least, 2) : what, QStringLiteral(">= 200"), measured && least >= 200},
        {QStringLiteral("3 timing: median gap before a frame (ms)"), measured ? fixed(median, 2) : what,
         QStringLiteral("< 203"), measured && median < 203},
        {QStringLiteral("3 timing: greatest gap before a frame (ms)"), measured ? fixed(most, 2) : what,
         QStringLiteral("< 230"), measured && most < 230},
    });
}
