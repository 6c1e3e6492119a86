#pragma once

#include "PortEnumerator.h"
#include "PortWatcher.h"
#include "ScannerSession.h"

#include <QWidget>

#include <memory>

namespace Ui {
class RIC;
}

// The main window: it owns the scanner session (the serial port Comm1 and its connection), shows
// the connection state in its indicator Label1 and port list Combo1, and opens the secondary
// windows on the session.
class RIC : public QWidget
{
    Q_OBJECT

public:
    // deviceDir is the folder port numbers name; the enumerator supplies the port list.
    // The indicator colours, as 0x00BBGGRR values: connected, and anything else.
    static constexpr quint32 NotConnectedColour = 255;
    static constexpr quint32 ConnectedColour = 0xC000;

    RIC(const QString &deviceDir, PortEnumerator enumerator, QWidget *parent = nullptr);
    ~RIC() override;

    ScannerSession &session() { return m_session; }
    quint32 indicatorColour() const;

public slots:
    // Rebuilds the port list from the system's ports; the first one is selected.
    void ListComPorts();

signals:
    // Quit has closed the port and waited; the program ends now.
    void programEnded();

private slots:
    void connectPort();
    void quit();
    void openScanDataCom();
    void openScanDataKeyboard();
    void openWorkingMode();
    void openDecoderSettings();
    void showState(ScannerSession::State state);
    void openPortChoice(bool open);
    void followPorts();

private:
    QStringList listedPorts() const;
    void showFreshPortList();
    bool readyForSerialMode();

    std::unique_ptr<Ui::RIC> ui;
    ScannerSession m_session;
    PortEnumerator m_enumerator;
    PortWatcher m_portWatcher;
    // The port of the last successful Connect, chosen again when it comes back after it went away,
    // unless the user has picked or typed a port since.
    QString m_lastConnectedPort;
};
