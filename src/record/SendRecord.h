#pragma once

#include "KnownSettings.h"
#include "PortIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What tells a scanner apart in the record: its USB serial number where it has one, else its
// vendor, product and USB path, else (a pseudo-terminal) its port name.
QString recordKey(const PortIdentity &device);

struct RecordedSend
{
    QDateTime at; // UTC
    QString frontEnd; // "windows" or "varnoxctl"
    PortIdentity device; // as the engine knew it when the send was made
    QList<std::optional<QByteArray>> commands; // as sent; an empty place only paused
    FoldedSend::Outcome outcome = FoldedSend::Outcome::Sent;
    qsizetype framesWritten = 0; // of a cut send: the frames that left before it was cut
    QString reason;              // why it was cut or refused

    FoldedSend folded() const { return {at, commands, outcome}; }
};

// The outcome in words, for history: "sent", "cut after frame 3: ...", "refused: ...".
QString outcomeText(const RecordedSend &send);

// One SQLite file of every send either front end made, written through Qt SQL in WAL mode so that
// the windows and several varnoxctl processes write at once. One object per thread: each has its
// own connection. Errors are returned as the sentence a user is told; nothing here throws.
class SendRecord
{
public:
    // A writer that holds the file longer than this makes a write give up.
    static constexpr int LockTimeoutMs = 2000;

    // VARNOX_RECORD, else record.sqlite in the user's data folder ($XDG_DATA_HOME/varnox).
    static QString defaultPath();

    explicit SendRecord(QString path = defaultPath());
    ~SendRecord();
    SendRecord(const SendRecord &) = delete;
    SendRecord &operator=(const SendRecord &) = delete;

    QString path() const { return m_path; }

    // Adds a send; the reason it was not recorded otherwise.
    std::optional<QString> append(const RecordedSend &send);

    struct Sends
    {
        QList<RecordedSend> sends; // oldest first
        QString error;             // why the record could not be read; empty when it was
    };
    // The sends to a device (by its record key) or to any device with that USB serial number.
    Sends sendsTo(const PortIdentity &device);
    Sends sendsWithSerial(const QString &serialNumber);
    Sends allSends();

    // A notice said once after a corrupt file was moved aside ("... moved to NAME"); empty else.
    QString takeNotice() { return std::exchange(m_notice, QString()); }

private:
    std::optional<QString> open();
    std::optional<QString> prepare();
    void moveAside();
    // The sends whose column equals value; every send without a column.
    Sends select(const QString &column = {}, const QString &value = {});

    QString m_path;
    QString m_connection;
    bool m_ready = false;
    bool m_movedAside = false;
    QString m_notice;
};
