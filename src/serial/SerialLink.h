#pragma once

#include "PortClaim.h"
#include "PortEnumerator.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

// The program's one serial port (Comm1), which every window uses through the main window. It runs
// at QSerialPort's default line, the scanner's: 9600 bit/s, 8N1, no flow control. Bytes are
// QByteArray, one byte per character. The port number is remembered for reopening; it opens only
// a serial port, and only for this program (PortNaming, PortClaim). A read or resource error (an
// unplugged device, a closed far side) closes the port once and emits deviceLost().
class SerialLink : public QObject
{
    Q_OBJECT

public:
    // Port names and numbers name entries of the enumerator's folder (/dev) or its names; a port
    // its consoles file lists is refused.
    explicit SerialLink(PortEnumerator ports, QObject *parent = nullptr);
    ~SerialLink() override;

    // The name chosen or typed in the port list; its port number is the name from its fourth
    // character on (PortNaming::resolveName).
    void setPortName(const QString &portName);
    QString deviceDir() const { return m_ports.deviceDir(); }

    // Opens the remembered port name or number. On failure returns false, openFailure() says why
    // and the port stays closed.
    bool open();
    const std::optional<PortOpenFailure> &openFailure() const { return m_openFailure; }
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    // The device file the last successful open() opened (deviceDir()/ttyACM0).
    QString openedDevice() const { return m_openedDevice; }

    // Sends all bytes in one call, handed to the driver before it returns; false when the port is
    // closed or the driver did not take them all.
    bool write(const QByteArray &bytes);
    // Bytes written but not yet on the line: those the port object still holds plus, where the
    // driver tells it, those in the driver's output queue. 0 when closed.
    qint64 unsentCount() const;

    // Everything waiting, taken out of the input. Empty when closed.
    QByteArray read();

    friend void FlushInput(SerialLink &link);

signals:
    void readyRead();
    void bytesWritten();
    void deviceLost();

private:
    void handleError(QSerialPort::SerialPortError error);
    bool fail(PortOpenFailure failure);

    PortEnumerator m_ports;
    QSerialPort m_port;
    PortClaim m_claim;
    std::optional<PortOpenFailure> m_openFailure;
    QString m_portName;
    QString m_portNumber;
    QString m_openedDevice;
};

// Discards everything waiting in the link's input, the port object's and the driver's.
void FlushInput(SerialLink &link);
