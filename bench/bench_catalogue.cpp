// Catalogue: the decoder settings window reads "varnoxcmd.txt" from the working folder into its
// grid as it opens. With a catalogue of 9,000 items, building the window and showing it (first
// paint included) must take under 100 ms. A Google Benchmark of the real window on a connected
// main window; the median of its repetitions is the figure.

#include "BenchRow.h"
#include "Decoder.h"
#include "Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int Items = 9000;
constexpr double GoalMs = 100;

Session *session = nullptr;

QByteArray catalogue()
{
    QByteArray bytes;
    for (int n = 0; n < Items; ++n) {
        bytes += "Setting number " + QByteArray::number(n) + " of the decoder;"
            + QByteArray::number(100000 + n) + (n % 8 == 7 ? "\r\n" : ",");
    }
    return bytes;
}

void openDecoderWindow(benchmark::State &state)
{
    for (auto _ : state) {
        Decoder window(session->ric().connection(), &session->ric());
        window.show();
        QCoreApplication::processEvents(); // the first paint
        benchmark::DoNotOptimize(window.selectedCommand());
        state.PauseTiming();
        window.close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Keeps the per-repetition times instead of printing Google Benchmark's own table.
class Collector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                ms.push_back(run.GetAdjustedRealTime());
        }
    }
    std::vector<double> ms;
};

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    Session connected;
    if (!connected.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(connected.failure()));
        return 2;
    }
    session = &connected;

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("varnoxcmd.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(catalogue()) < 0)
        return 2;
    file.close();
    QDir::setCurrent(folder.path());

    benchmark::RegisterBenchmark("open the decoder settings window", openDecoderWindow)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(7)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::vector<double> ms = collector.ms;
    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? -1 : ms[ms.size() / 2];
    return printRows({{QStringLiteral("7 catalogue: open decoder window, %1 items, median (ms)").arg(Items),
                       fixed(median, 1), QStringLiteral("< %1").arg(GoalMs), median >= 0 && median < GoalMs}});
}
