#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when serial ports may have come or gone. A port appears and disappears as an entry of the
// device folder (a USB scanner plugged in or back after an interface change, a link to a
// pseudo-terminal), so the folder itself is watched: inotify on Linux, nothing polls. Changes that
// arrive together (the kernel makes a node, udev sets its group and adds links) are reported once,
// on the next pass of the event loop.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PortWatcher(QString deviceDir, QObject *parent = nullptr);

    // Stopped, nothing is reported, not even a change seen just before.
    void setWatching(bool watching);
    bool isWatching() const { return !m_watcher.directories().isEmpty(); }

signals:
    void portsChanged();

private:
    QString m_deviceDir;
    QFileSystemWatcher m_watcher;
    QTimer m_report;
};
