#pragma once

#include <QObject>
#include <QString>

// The requests to end the process (SIGTERM, SIGINT and SIGHUP; a console's Ctrl+C and close on
// Windows) as a Qt signal. The platform's handler only makes a waitable object ready; a notifier
// reads it in whatever event loop runs, a modal window's included, so nothing the program is doing
// (a save to DATA.TXT, say) is cut short by it. One instance at a time; a signal the process was
// started ignoring (nohup) stays ignored.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Ends the process as the signal would have ended it, had nothing caught it.
    [[noreturn]] static void endProcessBy(int signalNumber);
    // The signal's name as people write it (SIGINT).
    static QString nameOf(int signalNumber);

signals:
    // Once, for the first of them to arrive.
    void received(int signalNumber);

private:
    void takeRequest();

    QObject *m_notifier = nullptr;
    bool m_received = false;
};
