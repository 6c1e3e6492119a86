#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Tells when serial ports may have come or gone, as entries of the device folder: the folder is
// watched from construction (inotify on Linux, nothing polls). Changes that arrive before the
// next pass of the event loop (the kernel makes a node, udev sets its group and adds links) are
// reported once, on that pass.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PortWatcher(const QString &deviceDir, QObject *parent = nullptr);

signals:
    void portsChanged();

private:
    QFileSystemWatcher m_watcher;
    bool m_pending = false;
};
