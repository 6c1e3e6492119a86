#pragma once

#include "PortEnumerator.h"
#include "PortWatcher.h"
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
class ScannerSession;
class SettingsSender;

// Waits for scanner ports that were not there when it started, as the device folder's watcher
// reports them (nothing polls), and applies the settings to each in turn through its own session.
// A port is new once: it counts again only after it has gone.
class Provisioner : public QObject
{
    Q_OBJECT

public:
    // A port that has just come may not open yet: udev sets its group a moment after the kernel
    // makes it, and a modem manager may probe it. Such a refusal is tried again this often, until
    // this long after the port came.
    static constexpr int OpenRetryMs = 250;
    static constexpr int OpenGraceMs = 5000;

    Provisioner(PortEnumerator ports, QList<Setting> settings, QObject *parent = nullptr);
    ~Provisioner() override;

    // Records the sends to every scanner set up from now on.
    void recordSendsWith(RecordWriter &writer) { m_record = &writer; }
    // Looks at the ports there are now: from here on, others are new.
    void start();
    // Whether a scanner is being set up right now.
    bool isBusy() const { return m_session != nullptr; }

signals:
    // One line for standard output: the port, its USB serial number where known, what was sent
    // and how long it took: "ttyACM0 (serial 0042): prefix 5A 2D; min-length code39 6; 2.01 s".
    void provisioned(const QString &report);
    // The port did not take the settings; why, in words.
    void failed(const QString &portName, const QString &reason, int exitStatus);

private:
    void lookForNewPorts();
    void provisionNext();
    void openCurrent();
    void finishPort();

    PortEnumerator m_ports;
    QList<Setting> m_settings;
    PortWatcher m_watcher;
    QSet<QString> m_known;
    QStringList m_waiting;
    QString m_current;
    std::unique_ptr<ScannerSession> m_session;
    SettingsSender *m_sender = nullptr;
    RecordWriter *m_record = nullptr;
    QElapsedTimer m_clock;
    QTimer m_openRetry;
};
