#pragma once

#include "SettingCommands.h"

#include <QList>
#include <QObject>
#include <QString>

class ScannerSession;

// Sends settings through a connected session, each as one send: the next starts once the one
// before has left the port (the session keeps the quiet time between two sends) and, after
// "000603", once the port is back. It stops at the first that does not go out whole.
class SettingsSender : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Sent,        // every setting has left the port
        Refused,     // the session would not start a send: nothing of that setting was written
        Cut,         // the port went away during a send: the scanner may hold part of it
        NotReopened, // after "000603" the port did not come back
    };
    Q_ENUM(Outcome)

    SettingsSender(ScannerSession &session, QList<Setting> settings, QObject *parent = nullptr);

    void start();
    qsizetype current() const { return m_next; }

signals:
    // A setting has left the port (and the port is back after it, where it restarts the line).
    void settingSent(qsizetype index);
    // For any outcome but Sent, current() is the setting that failed and reason says why.
    void finished(SettingsSender::Outcome outcome, const QString &reason);

private:
    void sendNext();
    void handleSendFinished(bool cut);
    void handleReopeningFinished(bool reopened);
    void finish(Outcome outcome, const QString &reason = {});

    ScannerSession &m_session;
    QList<Setting> m_settings;
    qsizetype m_next = 0;
    bool m_awaitingReopening = false;
    bool m_done = false;
};
