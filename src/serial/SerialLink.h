#pragma once

#include "PortClaim.h"
#include "PortEnumerator.h"
#include "PortOpenFailure.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

// The program's one serial port (Comm1). Every window talks to the scanner through the instance
// the main window owns. Bytes in and out are QByteArray, one byte per character.
//
// The link follows the operations the rest of the program relies on: line settings and port
// number are remembered, so a later open() without setting them again reopens the same port.
// A port number opens only a serial port, and only for this program: see PortNaming and PortClaim.
// When an open port reports a read or resource error (the device was unplugged, a pseudo-terminal's
// far side closed), the link closes it once and emits deviceLost(); the owner hands the port over.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    // The enumerator's folder is the one whose entries port numbers name (/dev in the program);
    // its names are the ones a port number may reach by their tails.
    explicit SerialLink(PortEnumerator ports, QObject *parent = nullptr);
    explicit SerialLink(QString deviceDir, QObject *parent = nullptr);
    ~SerialLink() override;

    // "9600,n,8,1": baud, parity (n, e, o, m, s), data bits (5 to 8), stop bits (1, 1.5, 2).
    // Returns false, keeping the previous settings, for a text it cannot read.
    bool setLineSettings(const QString &settings);
    void setPortNumber(const QString &portNumber);
    QString portNumber() const { return m_portNumber; }
    // The folder whose entries port numbers name; ports come and go as its entries do.
    QString deviceDir() const { return m_ports.deviceDir(); }

    // Opens the remembered port number with the remembered settings. On failure returns false,
    // openFailure() says why (errorString() in words) and the port stays closed.
    bool open();
    const std::optional<PortOpenFailure> &openFailure() const { return m_openFailure; }
    void close();
    bool isOpen() const;
    QString errorString() const { return m_errorString; }
    // The device the last successful open used (for messages and tests).
    QString openedDevice() const { return m_openedDevice; }

    // Sends all bytes in one call, handed to the driver before it returns. False when the port is
    // closed or the driver did not take them all.
    bool write(const QByteArray &bytes);

    // Received bytes waiting to be read, 0 when none or when closed.
    qint64 waitingCount() const;
    // The next read() returns at most this many bytes; 0 means everything waiting.
    void setReadLength(qint64 length) { m_readLength = length; }
    // The oldest waiting bytes, up to the read length, taken out of the input. Empty when closed.
    QByteArray read();
    // Throws away what the driver has received but not yet handed to the port object.
    void discardDriverInput();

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
    QString m_openedDevice;
    qint64 m_readLength = 0;

    qint32 m_baudRate = 9600;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
};
