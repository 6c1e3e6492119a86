#pragma once

#include "RIC.h"
#include "VirtualPort.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QWidget;
class RX;

// The program as a user leaves it beside a scanner: started as main() starts it, its main window
// connected to a pseudo-terminal that plays the scanner.
struct Session
{
    QTemporaryDir dev;
    std::unique_ptr<VirtualPort> scanner;
    std::unique_ptr<RIC> ric;
};

// One row of the benchmark table; scripts/bench.sh gathers the rows of every benchmark.
struct BenchRow
{
    QString figure;
    QString measured;
    QString goal;
    bool holds;
};

// A benchmark's main: a QApplication (offscreen unless QT_QPA_PLATFORM names a platform), a
// connected Session, then measure. Prints the rows tab-separated (figure, measured, goal, holds);
// the exit status is 0 when every goal holds, 1 when one does not, 2 without a Session.
int runBench(int argc, char *argv[], const std::function<QList<BenchRow>(Session &)> &measure);

// Picks the port in the main window's list and presses Connect; empty when connected, otherwise why not.
QString connectTo(RIC &ric, const QString &linkName);

// Presses Yes on the next question once it is up, calling beforeYes first. Nothing polls once it
// has answered, so the send that follows is measured alone in the process.
void answerYesWhenAsked(std::function<void()> beforeYes = {});

// The rows of the scan data window's serial list as its view has been told of them (the window
// hands codes to the view in batches): the one place the benchmarks look into the list.
QAbstractItemModel &listRows(const RX &rx);
// The widget the list's rows are painted on.
QWidget &listViewport(const RX &rx);
// Runs the event loop until `done` holds and the list has painted since, the moment a user sees
// the codes; false on time-out.
bool waitPainted(RX &rx, const std::function<bool()> &done, int timeoutMs);
