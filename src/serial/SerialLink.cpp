/*
 * Opens, drives and closes one serial port, with a claim on the device held around the port
 * object's own open. open() resolves the remembered name, claims the device, opens it through
 * QSerialPort and has the claim adopt the open port; a refusal on the way is stored by fail().
 * close() ends both port and claim, and also serves the destructor, a failed open and a lost
 * device.
 */
#include "SerialLink.h"

#include "PortNaming.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

SerialLink::SerialLink(PortEnumerator ports, QObject *parent)
    : QObject(parent), m_ports(std::move(ports)), m_port(this)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::readyRead);
    connect(&m_port, &QSerialPort::bytesWritten, this, &SerialLink::bytesWritten);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::handleError);
}

SerialLink::~SerialLink()
{
    close();
}

void SerialLink::setPortName(const QString &portName)
{
    m_portName = portName;
    m_portNumber = PortNaming::portNumberFromName(portName);
}

bool SerialLink::open()
{
    using Reason = PortOpenFailure::Reason;
    if (m_port.isOpen())
        return fail({Reason::AlreadyOpen, m_port.portName()});
    if (m_portName.isEmpty())
        return fail({Reason::NoPortName, QString()});
    const std::optional<QString> device =
        PortNaming::resolveName(m_ports.deviceDir(), m_portName, [this] { return m_ports.portNames(); });
    // Sorts out why no device was found: "COM" leaves an empty port number and gives
    // NotSerialPort, while ttyUSB7 has the well-formed number USB7 and gives NoSuchPort.
    if (!device) {
        if (PortNaming::isAbsolutePath(m_portName))
            return fail({Reason::OutsideDeviceFolder, m_portName, m_ports.deviceDir()});
        if (!PortNaming::isWellFormed(m_portNumber))
            return fail({Reason::NotSerialPort, m_portName});
        return fail({Reason::NoSuchPort, PortNaming::deviceName(m_ports.deviceDir(), m_portNumber)});
    }
    if (std::optional<PortOpenFailure> refused =
            m_claim.claim(*device, SystemConsoles::devices(m_ports.consolesPath())))
        return fail(*refused);

    m_port.setPortName(*device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        PortOpenFailure failure{Reason::SystemError, *device, m_port.errorString()};
        if (m_port.error() == QSerialPort::DeviceNotFoundError) {
            failure.reason = Reason::NoSuchPort;
        } else if (m_port.error() == QSerialPort::PermissionError) {
            // The claim could open the device, so what refuses is another holder's lock file.
            failure.reason = Reason::HeldByOther;
            failure.detail = m_claim.holders();
        }
        // Comes after failure is filled in, since it clears the port's error and releases the
        // claim.
        close();
        return fail(failure);
    }
    if (!m_claim.adopt(m_port)) {
        close();
        return fail({Reason::NotSerialPort, *device}); // the link changed meanwhile
    }
    m_openedDevice = *device;
    m_openFailure.reset();
    return true;
}

bool SerialLink::fail(PortOpenFailure failure)
{
    m_openFailure = std::move(failure);
    return false;
}

void SerialLink::close()
{
    if (m_port.isOpen()) {
        PortClaim::leaveExclusiveMode(m_port);
        m_port.close();
    }
    // Outside the condition because a failed open leaves an error and a claim behind without an
    // open port.
    m_port.clearError();
    m_claim.release();
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!m_port.isOpen() || m_port.write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the driver now, so the pauses between packets are measured from the
    // moment they leave, not from the next pass of the event loop.
    m_port.flush();
    // flush() can report a lost device, and handleError() then closes the port at once, so
    // isOpen() is asked again.
    return m_port.isOpen() && m_port.bytesToWrite() == 0;
}

qint64 SerialLink::unsentCount() const
{
    if (!m_port.isOpen())
        return 0;
    qint64 unsent = m_port.bytesToWrite();
#ifdef Q_OS_UNIX
    int queued = 0;
    // With 10 bytes in the port object and 22 in the driver's queue the result is 32; if the
    // driver cannot tell, it stays 10.
    if (::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) == 0 && queued > 0)
        unsent += queued;
#endif
    return unsent;
}

QByteArray SerialLink::read()
{
    if (!m_port.isOpen())
        return {};
    return m_port.readAll();
}

void SerialLink::handleError(QSerialPort::SerialPortError error)
{
    // Errors of a port that is not open are left to open() to report.
    if (!m_port.isOpen()
        || (error != QSerialPort::ResourceError && error != QSerialPort::ReadError))
        return;
    // A hung-up device keeps reporting errors while it stays open; closing once stops the storm.
    close();
    // Emitted after close(), so a receiver finds the port closed and may open it again.
    emit deviceLost();
}

void FlushInput(SerialLink &link)
{
    if (link.isOpen())
        link.m_port.clear(QSerialPort::Input);
}
