#pragma once

#include "SendRecord.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

class ScannerSession;
struct SendReport;

// Writes the sends a front end makes into the record, on a thread of its own: a send's frames and
// pauses never wait for the file, and a file held by another writer holds nobody but this thread.
// When a send cannot be recorded the front end is told why, once for each reason.
class RecordWriter : public QObject
{
    Q_OBJECT

public:
    // frontEnd names who sent ("windows", "varnoxctl").
    explicit RecordWriter(QString frontEnd, QString path = SendRecord::defaultPath(), QObject *parent = nullptr);
    // Writes what is still queued first.
    ~RecordWriter() override;

    QString path() const { return m_path; }

    // Records every send the session reports from now on.
    void follow(ScannerSession &session);
    // Queues one send and returns at once.
    void record(const SendReport &report);
    // Returns once every send queued so far is written or given up.
    void flush();

signals:
    // From the writer's thread: a send was not recorded (the first time for its reason), or a
    // damaged file was moved aside. The message is a whole sentence for the user.
    void problem(const QString &message);
    // From the writer's thread: a send is in the record.
    void recorded();

private:
    void write(const RecordedSend &send);

    QString m_frontEnd;
    QString m_path;
    QThread m_thread;
    QObject *m_worker; // lives on m_thread, owns the record's connection there
    SendRecord *m_record = nullptr; // made on m_thread at the first write
    QSet<QString> m_toldReasons;    // touched on m_thread only
};
