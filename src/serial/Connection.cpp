/*
 * Drives the link's opening and closing and announces changes of state and port choice through
 * setState().
 */
#include "Connection.h"

#include "SerialLink.h"

Connection::Connection(SerialLink &comm1, QObject *parent) : QObject(parent), m_comm1(comm1)
{
    // A device that goes away must not stay shown as connected.
    connect(&m_comm1, &SerialLink::deviceLost, this, &Connection::disconnectPort);
}

void Connection::setState(State state, bool portChoiceOpen)
{
    // Both members are stored before either signal goes out, so a slot reading them sees the new
    // pair, and an unchanged value is not announced.
    const bool stateChanges = state != m_state;
    const bool choiceChanges = portChoiceOpen != m_portChoiceOpen;
    m_state = state;
    m_portChoiceOpen = portChoiceOpen;
    if (stateChanges)
        emit stateChanged(m_state);
    if (choiceChanges)
        emit portChoiceChanged(m_portChoiceOpen);
}

bool Connection::connectPort(const QString &portName)
{
    if (isConnected())
        return true;
    m_comm1.setPortName(portName);
    const bool opened = m_comm1.open();
    // A failed open also frees the port choice, even if awaitReopening() had left it closed.
    setState(opened ? State::Connected : State::NotConnected, !opened);
    return opened;
}

void Connection::disconnectPort()
{
    m_comm1.close();
    setState(State::NotConnected, true);
}

void Connection::awaitReopening()
{
    // Coming from Connected, the choice is closed and remains so.
    setState(State::NotConnected, m_portChoiceOpen);
}

bool Connection::reopenPort()
{
    if (!m_comm1.open())
        return false;
    setState(State::Connected, false);
    return true;
}
