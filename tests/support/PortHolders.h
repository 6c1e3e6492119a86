#pragma once

#include <QProcess>
#include <QString>

// Ways a port can be out of this program's reach, made for real.

// Another program, flock(1), holding the device with a non-blocking exclusive lock only: no
// exclusive terminal mode, no lock file. It alone holds the descriptor, so ending it frees the port.
class LockingProgram
{
public:
    explicit LockingProgram(const QString &path);
    ~LockingProgram();
    bool isHolding() const { return m_holding; }
    void end();

private:
    QProcess m_process;
    bool m_holding = false;
};

// Another program, cat, reading the device through a descriptor of its own, with no lock and no
// exclusive mode, as a terminal program's read loop does. Ending it frees the port.
class ReadingProgram
{
public:
    explicit ReadingProgram(const QString &path);
    ~ReadingProgram();
    bool isReading() const { return m_reading; }
    void end();

private:
    QProcess m_process;
    bool m_reading = false;
};

// Another program, sleep, holding the port by a lock file only, as a serial port program of
// another toolkit does: LCK..name in /var/lock names its process id and program, and it neither
// opens nor locks the device. end() ends it and removes the file, as such a program does on quitting.
// Holds nothing where /var/lock cannot be written.
class LockFileProgram
{
public:
    explicit LockFileProgram(const QString &path);
    ~LockFileProgram();
    bool isHolding() const { return m_holding; }
    void end();

private:
    QProcess m_process;
    QString m_lockPath;
    bool m_holding = false;
};

// A second device node for the device behind sameDeviceAs, owned by group dialout (gid 20) with
// reading and writing for the group, on a small file system mounted without devices in folder:
// opening it fails with "permission denied" even for root. Only root can make one.
class UnopenableNode
{
public:
    UnopenableNode(const QString &folder, const QString &sameDeviceAs);
    ~UnopenableNode();
    UnopenableNode(const UnopenableNode &) = delete;
    UnopenableNode &operator=(const UnopenableNode &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

private:
    QString m_mountPoint;
    QString m_path;
    bool m_mounted = false;
};
