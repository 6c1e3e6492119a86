// Sending decoder commands, which waits 200 ms before each frame:
//  - Waiting cost: the prefix and suffix window sends a prefix of six characters (preamble,
//    payload frame, six character frames: seven pauses). The CPU time the process uses from the
//    moment the question is answered until the send has ended must stay under 20 ms; the worst
//    of three counts.
//  - Record: what recording one send costs the writer's thread (CPU of the whole process around
//    50 appends to a fresh record file, per append); it runs beside the send, never in it.
//  - Timing: the cut window sends its three-frame sequences, one after the other, until more
//    than 50 frames have gone out. The far side stamps the bytes as they arrive; the gap before
//    each frame (from the packet before it) must never be under 200 ms, its median must be under
//    203 ms and its maximum under 230 ms.

#include "Bench.h"
#include "CutCommands.h"
#include "DecoderPacket.h"
#include "PREFSUFF.h"
#include "SendRecord.h"
#include "Waits.h"
#include "cut.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <ctime>

namespace {

constexpr int PrefixSends = 3;
constexpr double GoalPrefixMs = 20;
constexpr int Frames = 50;
constexpr int RecordedSends = 50;
constexpr double GoalRecordMs = 5;

BenchRow prefixCost(Session &session)
{
    PREFSUFF window(session.ric->session(), session.ric.get());
    window.show();
    for (int row = 0; row < 6; ++row)
        window.findChild<QLineEdit *>(QStringLiteral("Text%1").arg(row + 1))->setText(QString::number(41 + row));
    auto *setPrefix = window.findChild<QToolButton *>("Command2");
    WaitMilliseconds(300);

    double most = -1;
    qint64 longestWallMs = 0;
    for (int send = 0; send < PrefixSends; ++send) {
        // The process's CPU time, all threads.
        std::clock_t cpuAtAnswer = 0;
        answerYesWhenAsked([&cpuAtAnswer] { cpuAtAnswer = std::clock(); });
        QElapsedTimer wall;
        wall.start();
        setPrefix->click(); // returns once the last frame is out
        most = std::max(most, double(std::clock() - cpuAtAnswer) * 1000 / CLOCKS_PER_SEC);
        longestWallMs = std::max(longestWallMs, wall.elapsed());
        WaitMilliseconds(300);
    }
    // Seven pauses: a send that skipped any would be cheap for the wrong reason.
    const bool paused = longestWallMs >= 7 * 200;
    return {QStringLiteral("2 waiting: CPU of a 6-character prefix send, worst of %1 (ms)").arg(PrefixSends),
            paused ? QString::number(most, 'f', 2) : QStringLiteral("send took %1 ms").arg(longestWallMs),
            QStringLiteral("< %1").arg(GoalPrefixMs), paused && most < GoalPrefixMs};
}

BenchRow recordCost()
{
    QTemporaryDir dir;
    SendRecord record(dir.filePath(QStringLiteral("record.sqlite")));
    PortIdentity device;
    device.name = QStringLiteral("ttyV0");
    RecordedSend send;
    send.frontEnd = QStringLiteral("windows");
    send.device = device;
    send.commands = {QByteArray("02240"), QByteArray("1065"), QByteArray("1066"), std::nullopt};
    send.at = QDateTime::currentDateTimeUtc();
    bool written = !record.append(send); // the file made and opened
    const std::clock_t cpuBefore = std::clock();
    for (int i = 0; i < RecordedSends; ++i)
        written = written && !record.append(send);
    const double perSend = double(std::clock() - cpuBefore) * 1000 / CLOCKS_PER_SEC / RecordedSends;
    return {QStringLiteral("2 record: CPU of recording one send, mean of %1 (ms)").arg(RecordedSends),
            written ? QString::number(perSend, 'f', 3) : QStringLiteral("not written"),
            QStringLiteral("< %1").arg(GoalRecordMs), written && perSend < GoalRecordMs};
}

QList<BenchRow> frameGaps(Session &session)
{
    cut window(session.ric->session(), session.ric.get());
    window.show();
    auto *count = window.findChild<QLineEdit *>("Text1");
    auto *send = window.findChild<QToolButton *>("Command2");

    // The packets the far side should see, preamble first in every sequence.
    QList<QByteArray> packets;
    QList<bool> isFrame;
    for (int digits = 1; isFrame.count(true) < Frames; ++digits) {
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
        }
    }
    WaitMilliseconds(100);

    // The arrival of each byte, then the gap before each frame's first byte.
    QByteArray received;
    std::vector<qint64> byteStamp;
    for (const VirtualPort::Chunk &chunk : session.scanner->chunks()) {
        received += chunk.bytes;
        byteStamp.insert(byteStamp.end(), size_t(chunk.bytes.size()), chunk.nanos);
    }
    std::vector<double> gaps;
    if (received == packets.join()) {
        qsizetype at = 0;
        for (qsizetype i = 0; i < packets.size(); ++i) {
            if (isFrame[i])
                gaps.push_back(double(byteStamp[size_t(at)] - byteStamp[size_t(at - packets[i - 1].size())]) / 1e6);
            at += packets[i].size();
        }
    }
    std::sort(gaps.begin(), gaps.end());
    const bool measured = !gaps.empty();
    const auto shown = [&](double ms) { return measured ? QString::number(ms, 'f', 2) : "bytes differ"; };
    const double least = measured ? gaps.front() : -1;
    const double median = measured ? gaps[gaps.size() / 2] : -1;
    const double most = measured ? gaps.back() : -1;
    return {
        {QStringLiteral("3 timing: least gap before a frame, %1 frames (ms)").arg(gaps.size()), shown(least),
         ">= 200", measured && least >= 200},
        {"3 timing: median gap before a frame (ms)", shown(median), "< 203", measured && median < 203},
        {"3 timing: greatest gap before a frame (ms)", shown(most), "< 230", measured && most < 230},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    return runBench(argc, argv, [](Session &session) { return frameGaps(session) << prefixCost(session) << recordCost(); });
}
