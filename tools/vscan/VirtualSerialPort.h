#pragma once

#include <QByteArray>
#include <QString>

// The scanner's end of a virtual serial port: a pseudo-terminal in raw mode whose program side is
// linked under a device name (/dev/ttyVSCAN0), so a program lists and opens it like a real port.
//
// The program side is not held open here, so its opening and closing show on the scanner side:
// while no one holds it, the scanner side reports a hang-up. The opening and closing of the device
// node also raise file events, which tell when to look again, without polling.
class VirtualSerialPort
{
public:
    explicit VirtualSerialPort(QString linkPath);
    ~VirtualSerialPort();
    VirtualSerialPort(const VirtualSerialPort &) = delete;
    VirtualSerialPort &operator=(const VirtualSerialPort &) = delete;

    // Creates the pseudo-terminal and the link. A link left behind by an earlier run (leading
    // nowhere) is replaced; anything else at the link path is left alone and refused. On failure
    // returns false with the reason in error.
    bool open(QString *error);
    // Removes the link (when it is still ours) and closes the pseudo-terminal: a program holding
    // the port sees its device go away.
    void close();
    bool isOpen() const { return m_master >= 0; }

    QString linkPath() const { return m_linkPath; }
    // Where the next open links the port; set it while the port is closed.
    void setLinkPath(const QString &linkPath) { m_linkPath = linkPath; }
    QString devicePath() const { return m_devicePath; }

    int scannerFd() const { return m_master; }
    // Readable when the program side was opened or closed; drainPeerEvents() takes the events.
    int peerEventsFd() const { return m_events; }
    void drainPeerEvents();
    bool isHeldByProgram() const;

    enum class ReadStatus { Data, Nothing, ProgramGone };
    // Reads what the program wrote, without blocking.
    ReadStatus read(QByteArray *bytes);
    // Writes toward the program; false when not all bytes were taken.
    bool write(const QByteArray &bytes);

private:
    QString m_linkPath;
    QString m_devicePath;
    int m_master = -1;
    int m_events = -1;
};
