/*
 * Hands each reported send to a worker thread that owns the SendRecord. record turns a SendReport
 * into a row on the caller's thread and queues it; write runs on m_thread, makes the record at its
 * first call and emits how it went. m_record and m_toldReasons are used on that thread alone, so
 * they need no lock.
 */
#include "RecordWriter.h"

#include "ScannerSession.h"

namespace {

QString refusalText(SendRefusal refusal)
{
    switch (refusal) {
    case SendRefusal::NotConnected:
        return QStringLiteral("the port was not open");
    case SendRefusal::Busy:
        return QStringLiteral("another send was running");
    case SendRefusal::NotFramed:
        return QStringLiteral("a command is too long to frame");
    }
    return {};
}

} // namespace

RecordWriter::RecordWriter(QString frontEnd, QString path, QObject *parent)
    : QObject(parent), m_frontEnd(std::move(frontEnd)), m_path(std::move(path)), m_worker(new QObject)
{
    m_worker->moveToThread(&m_thread);
    // finished is emitted by the ending thread, and the direct connection deletes the record
    // there: its database connection may be used only on the thread that made it.
    connect(&m_thread, &QThread::finished, m_worker, [this] {
        delete m_record;
        m_record = nullptr;
    }, Qt::DirectConnection);
    m_thread.setObjectName(QStringLiteral("record writer"));
    m_thread.start(QThread::LowPriority);
}

RecordWriter::~RecordWriter()
{
    // quit could leave queued writes undone, so they are waited for first; m_worker goes last,
    // when no thread runs its events.
    flush();
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void RecordWriter::follow(ScannerSession &session)
{
    connect(&session, &ScannerSession::sendReported, this, &RecordWriter::record);
}

void RecordWriter::record(const SendReport &report)
{
    RecordedSend send;
    send.at = QDateTime::currentDateTimeUtc();
    send.frontEnd = m_frontEnd;
    send.device = report.device;
    send.commands = report.commands;
    if (report.refusal) {
        send.outcome = FoldedSend::Outcome::Refused;
        send.reason = refusalText(*report.refusal);
    } else if (report.outcome == SendOutcome::DeviceLost) {
        send.outcome = FoldedSend::Outcome::Cut;
        send.framesWritten = report.framesWritten;
        send.reason = QStringLiteral("the port went away during the send");
    }
    QMetaObject::invokeMethod(m_worker, [this, send] { write(send); }, Qt::QueuedConnection);
}

void RecordWriter::flush()
{
    // The empty call takes its place behind the queued writes and blocks until its turn. Called on
    // m_thread itself it would wait for ever.
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
}

void RecordWriter::write(const RecordedSend &send)
{
    if (!m_record)
        m_record = new SendRecord(m_path);
    const std::optional<QString> error = m_record->append(send);
    if (const QString notice = m_record->takeNotice(); !notice.isEmpty())
        emit problem(notice);
    if (!error)
        emit recorded();
    if (!error || m_toldReasons.contains(*error))
        return;
    m_toldReasons.insert(*error);
    emit problem(QStringLiteral("A send was not recorded in %1: %2. The send itself was not "
                                "affected.")
                     .arg(m_path, *error));
}
