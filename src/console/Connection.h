#pragma once

#include <QObject>
#include <QRgb>

class QComboBox;
class QLabel;
class SerialLink;

// The connection as every window sees it. The main window owns the port Comm1, the indicator
// Label1 and the port list Combo1; this object keeps them in step and is handed to every window
// that needs the port. The state is the indicator's colour, nothing else: red (255) not connected,
// green (0xC000) connected, both as 0x00BBGGRR values.
class Connection : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 NotConnectedColour = 255;
    static constexpr quint32 ConnectedColour = 0xC000;
    static constexpr char LineSettings[] = "9600,n,8,1";

    Connection(SerialLink &comm1, QLabel &indicator, QComboBox &portList, QObject *parent = nullptr);

    SerialLink &comm1() const { return m_comm1; }
    QComboBox &portList() const { return m_portList; }

    // The indicator's colour as 0x00BBGGRR.
    quint32 indicatorColour() const;
    bool isConnected() const { return indicatorColour() == ConnectedColour; }
    bool isNotConnected() const { return indicatorColour() == NotConnectedColour; }

    void setIndicatorConnected();
    void setIndicatorNotConnected();
    void setPortListEnabled(bool enabled);

    // Connect: line settings, port number from the port list text, open; then green and the list
    // disabled. Does nothing and returns true when already connected. On failure returns false,
    // leaves the indicator as it was and the list enabled.
    bool connectPort();
    // Opens the remembered port again without new settings (it must be closed); on success the
    // state is as after Connect. On failure returns false and changes nothing.
    bool reopenPort();
    // Disconnect: close the port, red, list enabled. Works in either state.
    void disconnectPort();
    // The port hand-over: red, list enabled, port closed.
    void handOver();

private:
    void setIndicatorColour(quint32 bgr);

    SerialLink &m_comm1;
    QLabel &m_indicator;
    QComboBox &m_portList;
};
