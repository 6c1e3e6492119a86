#pragma once

#include "PortClaim.h"
#include "PortEnumerator.h"
#include "PortOpenFailure.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

// The program's one serial port (Comm1), always at the scanner's line: 9600 bit/s, 8N1, no flow
// control. Every window talks to the scanner through the instance the main window owns. Bytes in
// and out are QByteArray, one byte per character. The port number is remembered, so a later
// open() reopens the same port. A port number opens only a serial port, and only for this
// program: see PortNaming and PortClaim. When an open port reports a read or resource error (the
// device was unplugged, a pseudo-terminal's far side closed), the link closes it once and emits
// deviceLost(); the owner hands the port over.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    // The enumerator's folder is the one whose entries port numbers name (/dev in the program);
    // its names are the ones a port number may reach by their tails.
    explicit SerialLink(PortEnumerator ports, QObject *parent = nullptr);
    explicit SerialLink(QString deviceDir, QObject *parent = nullptr);
    ~SerialLink() override;

    void setPortNumber(const QString &portNumber) { m_portNumber = portNumber; }
    QString portNumber() const { return m_portNumber; }
    QString deviceDir() const { return m_ports.deviceDir(); }

    // Opens the remembered port number. On failure returns false, openFailure() says why
    // (errorString() in words) and the port stays closed.
    bool open();
    const std::optional<PortOpenFailure> &openFailure() const { return m_openFailure; }
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    QString errorString() const { return m_errorString; }

    // Sends all bytes in one call, handed to the driver before it returns. False when the port is
    // closed or the driver did not take them all.
    bool write(const QByteArray &bytes);

    // Received bytes waiting to be read, 0 when none or when closed.
    qint64 waitingCount() const { return isOpen() ? m_port.bytesAvailable() : 0; }
    // The next read() returns at most this many bytes; 0 means everything waiting.
    void setReadLength(qint64 length) { m_readLength = length; }
    // The oldest waiting bytes, up to the read length, taken out of the input. Empty when closed.
    QByteArray read();

    friend void FlushInput(SerialLink &link);

signals:
    void readyRead();
    void deviceLost();

private:
    void handleError(QSerialPort::SerialPortError error);
    bool fail(PortOpenFailure failure);

    PortEnumerator m_ports;
    QSerialPort m_port;
    PortClaim m_claim;
    std::optional<PortOpenFailure> m_openFailure;
    QString m_portNumber;
    QString m_errorString;
    qint64 m_readLength = 0;
};

// Discards everything waiting in the link's input: what the port object holds and what the
// driver has received but not yet handed over.
void FlushInput(SerialLink &link);
