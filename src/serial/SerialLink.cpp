#include "SerialLink.h"

#include "PortNaming.h"

SerialLink::SerialLink(QString deviceDir, QObject *parent)
    : SerialLink(PortEnumerator(std::move(deviceDir)), parent)
{
}

SerialLink::SerialLink(PortEnumerator ports, QObject *parent)
    : QObject(parent), m_ports(std::move(ports)), m_port(this)
{
    m_port.setReadBufferSize(0);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::readyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::handleError);
}

SerialLink::~SerialLink()
{
    close();
}

bool SerialLink::setLineSettings(const QString &settings)
{
    const QStringList parts = settings.trimmed().split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;

    bool ok = false;
    const qint32 baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;

    QSerialPort::Parity parity;
    const QString p = parts[1].trimmed().toLower();
    if (p == QLatin1String("n"))
        parity = QSerialPort::NoParity;
    else if (p == QLatin1String("e"))
        parity = QSerialPort::EvenParity;
    else if (p == QLatin1String("o"))
        parity = QSerialPort::OddParity;
    else if (p == QLatin1String("m"))
        parity = QSerialPort::MarkParity;
    else if (p == QLatin1String("s"))
        parity = QSerialPort::SpaceParity;
    else
        return false;

    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return false;

    QSerialPort::StopBits stop;
    const QString s = parts[3].trimmed();
    if (s == QLatin1String("1"))
        stop = QSerialPort::OneStop;
    else if (s == QLatin1String("1.5"))
        stop = QSerialPort::OneAndHalfStop;
    else if (s == QLatin1String("2"))
        stop = QSerialPort::TwoStop;
    else
        return false;

    m_baudRate = baud;
    m_parity = parity;
    m_dataBits = static_cast<QSerialPort::DataBits>(bits);
    m_stopBits = stop;
    return true;
}

void SerialLink::setPortNumber(const QString &portNumber)
{
    m_portNumber = portNumber;
}

bool SerialLink::open()
{
    using Reason = PortOpenFailure::Reason;
    if (m_port.isOpen())
        return fail({Reason::AlreadyOpen, m_openedDevice, QString()});
    const std::optional<QString> device = PortNaming::resolveDevice(
        m_ports.deviceDir(), m_portNumber, [this] { return m_ports.portNames(); });
    if (!device) {
        if (!PortNaming::isWellFormed(m_portNumber))
            return fail({Reason::NotSerialPort, m_portNumber, QString()});
        return fail({Reason::NoSuchPort, PortNaming::deviceName(m_ports.deviceDir(), m_portNumber), QString()});
    }
    if (std::optional<PortOpenFailure> refused = m_claim.claim(*device))
        return fail(*refused);

    m_port.setPortName(*device);
    m_port.setBaudRate(m_baudRate);
    m_port.setParity(m_parity);
    m_port.setDataBits(m_dataBits);
    m_port.setStopBits(m_stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        PortOpenFailure failure{Reason::SystemError, *device, m_port.errorString()};
        if (m_port.error() == QSerialPort::DeviceNotFoundError) {
            failure.reason = Reason::NoSuchPort;
        } else if (m_port.error() == QSerialPort::PermissionError) {
            // The claim could open the device, so what refuses is another holder's lock file.
            failure.reason = Reason::HeldByOther;
            failure.detail = PortClaim::holders(*device).join(u", ");
        }
        m_port.clearError();
        m_claim.release();
        return fail(failure);
    }
    if (!m_claim.adopt(m_port)) {
        close();
        return fail({Reason::NotSerialPort, *device, QString()}); // the link changed meanwhile
    }
    m_openedDevice = *device;
    m_errorString.clear();
    m_openFailure.reset();
    return true;
}

bool SerialLink::fail(PortOpenFailure failure)
{
    m_errorString = describePortOpenFailure(failure);
    m_openFailure = std::move(failure);
    return false;
}

void SerialLink::close()
{
    if (m_port.isOpen()) {
        PortClaim::leaveExclusiveMode(m_port);
        m_port.close();
    }
    m_port.clearError();
    m_claim.release();
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen();
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    if (m_port.write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the driver now, so the pauses between packets are measured from the
    // moment they leave, not from the next pass of the event loop.
    m_port.flush();
    return m_port.isOpen() && m_port.bytesToWrite() == 0;
}

qint64 SerialLink::waitingCount() const
{
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

QByteArray SerialLink::read()
{
    if (!m_port.isOpen())
        return {};
    return m_readLength > 0 ? m_port.read(m_readLength) : m_port.readAll();
}

void SerialLink::discardDriverInput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

void SerialLink::handleError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!m_port.isOpen())
        return;
    // A hung-up device keeps reporting errors while it stays open; closing once stops the storm.
    m_errorString = m_port.errorString();
    close();
    emit deviceLost();
}
