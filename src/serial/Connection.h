#pragma once

#include <QObject>
#include <QString>

class SerialLink;

// The connection every window shares: the port Comm1 and whether it is connected. The main window
// shows the state in its own widgets; the other windows test it before they use the port.
class Connection : public QObject
{
    Q_OBJECT

public:
    enum class State { NotConnected, Connected };
    Q_ENUM(State)

    // The indicator colours of the two states, as 0x00BBGGRR values.
    static constexpr quint32 NotConnectedColour = 255;
    static constexpr quint32 ConnectedColour = 0xC000;

    static constexpr quint32 colourOf(State state)
    {
        return state == State::Connected ? ConnectedColour : NotConnectedColour;
    }

    explicit Connection(SerialLink &comm1, QObject *parent = nullptr);

    SerialLink &comm1() const { return m_comm1; }

    State state() const { return m_state; }
    quint32 indicatorColour() const { return colourOf(m_state); }
    bool isConnected() const { return m_state == State::Connected; }
    bool isNotConnected() const { return !isConnected(); }
    // Whether the user may pick a port: while not connected, except while the port that was
    // connected waits to be reopened (the reopening opens that port, whatever the list says).
    bool isPortChoiceOpen() const { return m_portChoiceOpen; }

    // Connect: opens the port the name gives from its fourth character on; true when connected.
    bool connectPort(const QString &portName);
    // Disconnect, and the hand-over when the scanner leaves or changes its interface; cannot fail.
    void disconnectPort();
    // Not connected while the scanner restarts its line, to be reopened; the port choice stays.
    void awaitReopening();
    // Opens the remembered port again; on failure returns false and changes nothing.
    bool reopenPort();

signals:
    void stateChanged(Connection::State state);
    void portChoiceChanged(bool open);

private:
    void setState(State state, bool portChoiceOpen);

    SerialLink &m_comm1;
    State m_state = State::NotConnected;
    bool m_portChoiceOpen = true;
};
