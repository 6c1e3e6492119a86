// Catalogue: the decoder settings window reads "varnoxcmd.txt" from the working folder into its
// grid as it opens. With a catalogue of 9,000 items, building the window and showing it (first
// paint included) must take under 100 ms. Seven repetitions of three openings on a connected
// main window; the median repetition's time per opening is the figure.

#include "Bench.h"
#include "Decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace {

constexpr int Items = 9000;
constexpr int Repetitions = 7;
constexpr int Openings = 3;
constexpr double GoalMs = 100;

QByteArray catalogue()
{
    QByteArray bytes;
    for (int n = 0; n < Items; ++n) {
        bytes += "Setting number " + QByteArray::number(n) + " of the decoder;"
            + QByteArray::number(100000 + n) + (n % 8 == 7 ? "\r\n" : ",");
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    return runBench(argc, argv, [](Session &session) -> QList<BenchRow> {
        QTemporaryDir folder;
        QFile file(folder.filePath("varnoxcmd.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(catalogue()) < 0)
            return {{"7 catalogue: open decoder window", "no catalogue file", "-", false}};
        file.close();
        QDir::setCurrent(folder.path());

        std::vector<double> ms;
        for (int repetition = 0; repetition < Repetitions; ++repetition) {
            qint64 nanos = 0;
            for (int opening = 0; opening < Openings; ++opening) {
                QElapsedTimer clock;
                clock.start();
                Decoder window(session.ric->session(), session.ric.get());
                window.show();
                QCoreApplication::processEvents(); // the first paint
                nanos += clock.nsecsElapsed();
                window.close();
                QCoreApplication::processEvents();
            }
            ms.push_back(double(nanos) / Openings / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        return {{QStringLiteral("7 catalogue: open decoder window, %1 items, median (ms)").arg(Items),
                 QString::number(median, 'f', 1), QStringLiteral("< %1").arg(GoalMs), median < GoalMs}};
    });
}
