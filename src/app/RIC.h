#pragma once

#include "Connection.h"
#include "PortEnumerator.h"
#include "SerialLink.h"

#include <QWidget>

#include <memory>

namespace Ui {
class RIC;
}

// The main window: the first window of the program and the last to go. It owns the serial port
// Comm1, the connection indicator Label1 and the port list Combo1 (through Connection), and opens
// the secondary windows.
class RIC : public QWidget
{
    Q_OBJECT

public:
    // deviceDir is the folder port numbers name; the enumerator supplies the port list.
    RIC(const QString &deviceDir, PortEnumerator enumerator, QWidget *parent = nullptr);
    ~RIC() override;

    Connection &connection() { return *m_connection; }
    SerialLink &comm1() { return m_comm1; }

public slots:
    // Rebuilds the port list from the system's ports; the first one is selected.
    void ListComPorts();

signals:
    // Quit has closed the port and waited; the program ends now.
    void programEnded();

private slots:
    void connectPort();
    void disconnectPort();
    void quit();
    void openScanDataCom();
    void openScanDataKeyboard();
    void openWorkingMode();
    void openDecoderSettings();

private:
    std::unique_ptr<Ui::RIC> ui;
    SerialLink m_comm1;
    PortEnumerator m_enumerator;
    std::unique_ptr<Connection> m_connection;
};
