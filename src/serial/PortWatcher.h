#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Tells when serial ports may have come or gone, as entries of the device folder: the folder is
// watched (inotify on Linux, nothing polls). Changes that arrive together (the kernel makes a node,
// udev sets its group and adds links) are reported once, on the next pass of the event loop.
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
};
