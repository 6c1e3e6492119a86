#pragma once

#include "PortEnumerator.h"
#include "PortIdentity.h"
#include "ProvisionReport.h"
#include "ScannerSession.h"
#include "SettingCommands.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class RecordWriter;
class SettingsSender;

// Waits for scanner ports that were not there when it started, as its session reports changes
// of the ports (nothing polls), and applies the settings to each in turn through that session.
// A port is new once: it counts again only after it has gone. A scanner whose setup did not end
// (its cable pulled halfway, its port refused) is set up again when it comes back, known by its
// identity, under its old name or a new one.
class Provisioner : public QObject
{
    Q_OBJECT

public:
    // A port that has just come may not open yet: udev sets its group a moment after the kernel
    // makes it, and a modem manager may probe it. Such a refusal is tried again this often, until
    // this long after the port came.
    static constexpr int OpenRetryMs = 250;
    static constexpr int OpenGraceMs = 5000;

    // The session is made with ports. names says each setting in reports and messages ("line 4:
    // min-length code39 6").
    Provisioner(PortEnumerator ports, QList<Setting> settings, QStringList names,
                QObject *parent = nullptr);
    ~Provisioner() override;

    // Records the sends to every scanner set up from now on.
    void recordSendsWith(RecordWriter &writer);
    // Looks at the ports there are now: from here on, others are new.
    void start();
    // Whether a scanner is being set up right now.
    bool isBusy() const { return m_busy; }
    // Sets up no further scanner; one under way is finished and reported.
    void stop();
    // Ends the setup under way, as when the program is stopped: it is reported as not done, with
    // the setting it was cut in, and no further scanner is set up.
    void abandon(const QString &reason);

signals:
    // Once per scanner, done or not; exitStatus is the one a run ending on it has (0 when done).
    void reported(const ProvisionReport &report, int exitStatus);

private:
    void lookForNewPorts(const QStringList &names);
    void queueReturnedScanners(const QStringList &names);
    void provisionNext();
    void openCurrent();
    void report(const QString &failedSetting, const QString &reason, int exitStatus);
    void finishPort();

    // A scanner whose setup did not end, until it has gone and is back.
    struct Unfinished
    {
        PortIdentity identity;
        bool gone = false;
    };

    ScannerSession m_session;
    QList<Setting> m_settings;
    QStringList m_names;
    bool m_following = false; // started and not stopped
    QSet<QString> m_known;
    QStringList m_waiting;
    QList<Unfinished> m_unfinished;
    ProvisionReport m_report; // of the scanner being set up
    int m_exitStatus = 0;
    bool m_currentGone = false; // its port went away during its setup
    bool m_stopped = false;
    bool m_busy = false;
    std::unique_ptr<SettingsSender> m_sender;
    QElapsedTimer m_clock;
    QTimer m_openRetry;
    QTimer m_quiet;
};
