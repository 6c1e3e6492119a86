/*
 * Opens and closes the serial port and keeps two widgets in step with it, the indicator's colour
 * and whether the port list can be used. On the way in, the widgets change to connected only after
 * open() has succeeded. A lost device arrives by signal at handOver, which leaves the widgets as
 * disconnectPort does.
 */
#include "Connection.h"

#include "PortNaming.h"
#include "SerialLink.h"

#include <QComboBox>
#include <QLabel>

Connection::Connection(SerialLink &comm1, QLabel &indicator, QComboBox &portList, QObject *parent)
    : QObject(parent), m_comm1(comm1), m_indicator(indicator), m_portList(portList)
{
    // Without it the label may not paint the palette's Window colour, which carries the state.
    m_indicator.setAutoFillBackground(true);
    setIndicatorNotConnected();
    // A device that goes away must not stay shown as connected.
    connect(&m_comm1, &SerialLink::deviceLost, this, &Connection::handOver);
}

quint32 Connection::indicatorColour() const
{
    // Rebuilds the 0x00BBGGRR value from the palette: red 0, green 192, blue 0 gives 0xC000,
    // ConnectedColour.
    const QColor c = m_indicator.palette().color(QPalette::Window);
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

void Connection::setIndicatorColour(quint32 bgr)
{
    QPalette palette = m_indicator.palette();
    palette.setColor(QPalette::Window, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    m_indicator.setPalette(palette);
    m_indicator.setAccessibleDescription(bgr == ConnectedColour ? tr("Connected")
                                                                 : tr("Not connected"));
}

void Connection::setIndicatorConnected()
{
    setIndicatorColour(ConnectedColour);
}

void Connection::setIndicatorNotConnected()
{
    setIndicatorColour(NotConnectedColour);
}

void Connection::setPortListEnabled(bool enabled)
{
    m_portList.setEnabled(enabled);
}

bool Connection::connectPort()
{
    if (isConnected())
        return true;
    m_comm1.setLineSettings(QString::fromLatin1(LineSettings));
    m_comm1.setPortNumber(PortNaming::portNumberFromName(m_portList.currentText()));
    if (!m_comm1.open()) {
        setPortListEnabled(true);
        return false;
    }
    setIndicatorConnected();
    setPortListEnabled(false);
    return true;
}

bool Connection::reopenPort()
{
    // On failure the indicator and the list stay as they were, unlike in connectPort, which
    // enables the list.
    if (!m_comm1.open())
        return false;
    setIndicatorConnected();
    setPortListEnabled(false);
    return true;
}

void Connection::disconnectPort()
{
    m_comm1.close();
    setIndicatorNotConnected();
    setPortListEnabled(true);
}

void Connection::handOver()
{
    setIndicatorNotConnected();
    setPortListEnabled(true);
    m_comm1.close();
}
