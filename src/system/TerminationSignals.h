#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as a Qt signal. The handler only writes the signal's number to a
// socket pair; a notifier reads it in whatever event loop runs, a modal window's included, so
// nothing the program is doing (a save to DATA.TXT, say) is cut short by it. One instance at a
// time; a signal the process was started ignoring (nohup) stays ignored.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Ends the process as the signal would have ended it, had nothing caught it.
    [[noreturn]] static void endProcessBy(int signalNumber);

signals:
    // Once, for the first of them to arrive.
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    bool m_received = false;
};
