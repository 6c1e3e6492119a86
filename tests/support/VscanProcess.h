#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// vscan, the virtual scanner, run by a test with its port linked at linkPath. Codes to scan go to
// its standard input; what it prints is collected as it comes. Waiting runs the event loop, so
// the program's windows go on working meanwhile. The process is stopped when this goes.
class VscanProcess
{
public:
    explicit VscanProcess(const QString &linkPath, const QStringList &options = {});
    ~VscanProcess();
    VscanProcess(const VscanProcess &) = delete;
    VscanProcess &operator=(const VscanProcess &) = delete;

    // The vscan the tests were built with.
    static QString program();

    // Starts it and waits until it is ready for a program to connect.
    bool start();
    void scan(const QByteArray &code);

    // Waits for a line holding text, counting only what came after the last mark(); false when
    // the time runs out or vscan ended without printing it.
    bool waitFor(const QString &text, int timeoutMs = 5000);
    void mark();

    // Everything vscan printed on its standard output so far.
    QString output();
    QString errors();
    QProcess &process() { return m_process; }

    // With --state: the latest "state <setting>" line for a setting such as "cut:" or "minimum
    // length:", without the "state " in front.
    QString lastState(const QString &setting);
    // Lines vscan's decoder found fault with (a gap within its reading jitter is a note, not a
    // fault).
    QStringList faults();
    // Scans sent or held back since the last mark().
    int scansReported();

private:
    QProcess m_process;
    QString m_output;
    qsizetype m_mark = 0;
};
