#pragma once

#include <QList>
#include <QString>

#include <cstdio>

// One row of the benchmark table. Every benchmark program prints its rows as tab-separated
// lines (figure, measured, goal, holds); scripts/bench.sh gathers them into one table.
struct BenchRow
{
    QString figure;
    QString measured;
    QString goal;
    bool holds;
};

// Prints the rows; the exit status a benchmark program ends with: 0 when every goal holds.
inline int printRows(const QList<BenchRow> &rows)
{
    bool allHold = true;
    for (const BenchRow &row : rows) {
        std::printf("%s\t%s\t%s\t%s\n", qPrintable(row.figure), qPrintable(row.measured),
                    qPrintable(row.goal), row.holds ? "yes" : "NO");
        allHold = allHold && row.holds;
    }
    std::fflush(stdout);
    return allHold ? 0 : 1;
}

// A row that sets no goal: a figure measured beside a goal's to explain it.
inline void printReferenceRow(const QString &figure, const QString &measured)
{
    std::printf("%s\t%s\t-\t-\n", qPrintable(figure), qPrintable(measured));
}

inline QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}
