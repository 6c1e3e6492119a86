#pragma once

#include "Connection.h"
#include "PortEnumerator.h"
#include "PortWatcher.h"
#include "SerialLink.h"

#include <QWidget>

#include <memory>

namespace Ui {
class RIC;
}

// The main window: it owns the serial port Comm1 with its Connection, shows the connection state
// in its indicator Label1 and port list Combo1, and opens the secondary windows.
class RIC : public QWidget
{
    Q_OBJECT

public:
    // deviceDir is the folder port numbers name; the enumerator supplies the port list.
    RIC(const QString &deviceDir, PortEnumerator enumerator, QWidget *parent = nullptr);
    ~RIC() override;

    Connection &connection() { return m_connection; }
    SerialLink &comm1() { return m_comm1; }

public slots:
    // Rebuilds the port list from the system's ports; the first one is selected.
    void ListComPorts();
    // Quit for a termination signal: the port is closed at once and the process ends by that
    // signal Quit's second later. A timer counts the second, so no window opened meanwhile holds
    // the end back, and nothing an open window would do once closed runs.
    void quitOnSignal(int signalNumber);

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
    void showState(Connection::State state);
    void openPortChoice(bool open);
    void followPorts();

private:
    static constexpr int QuitWaitMs = 1000;

    QStringList listedPorts() const;
    // Adds the names to the port list, each with what the system says of its device (maker,
    // product, serial number) as its tooltip and, for screen readers, its description.
    void addPorts(const QStringList &names);
    void showFreshPortList();
    bool readyForSerialMode();

    std::unique_ptr<Ui::RIC> ui;
    SerialLink m_comm1;
    PortEnumerator m_enumerator;
    Connection m_connection;
    PortWatcher m_portWatcher;
    // The port of the last successful Connect, chosen again when it comes back after it went away,
    // unless the user has picked or typed a port since.
    QString m_lastConnectedPort;
};
