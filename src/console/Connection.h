#pragma once

#include <QObject>
#include <QString>

class SerialLink;

// The connection every window shares: the port Comm1 and whether it is connected. The state is a
// value with a signal; the main window shows it in its own widgets (the indicator's colour and
// words, whether its port list can be used), and the other windows test it before they use the
// port. Nothing here reads a widget back as the state.
class Connection : public QObject
{
    Q_OBJECT

public:
    enum class State { NotConnected, Connected };
    Q_ENUM(State)

    // The indicator colours of the two states, as 0x00BBGGRR values.
    static constexpr quint32 NotConnectedColour = 255;
    static constexpr quint32 ConnectedColour = 0xC000;
    static constexpr char LineSettings[] = "9600,n,8,1";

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

    // Connect: line settings, port number from the port name (its fourth character on), open.
    // Does nothing and returns true when already connected. On failure returns false; the state
    // stays not connected and the port choice open.
    bool connectPort(const QString &portName);
    // Disconnect, and the hand-over when the scanner leaves or changes its interface: the port is
    // closed, not connected, port choice open. Works in either state; nothing can fail.
    void disconnectPort();
    // The port is closed for the scanner to restart its line: not connected, while the port choice
    // stays as it is so the same port can be reopened.
    void awaitReopening();
    // Opens the remembered port again with the remembered settings; on success the state is as
    // after Connect. On failure returns false and changes nothing.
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
