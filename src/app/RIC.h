#pragma once

#include "PortEnumerator.h"
#include "RecordWriter.h"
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
    // The indicator colours, as 0x00BBGGRR values: connected, and anything else.
    static constexpr quint32 NotConnectedColour = 255;
    static constexpr quint32 ConnectedColour = 0xC000;

    // The session is made with ports: its device folder is the one port numbers name, and the
    // list shows what it offers.
    explicit RIC(PortEnumerator ports, QWidget *parent = nullptr);
    ~RIC() override;

    ScannerSession &session() { return m_session; }
    RecordWriter &record() { return m_record; }
    quint32 indicatorColour() const;

public slots:
    // Rebuilds the port list from the ports the session offers now; the port in the field stays
    // chosen while it is listed, otherwise the first one is selected.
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
    void showState(ScannerSession::State state);
    void openPortChoice(bool open);
    void followPorts(const QStringList &names);

private:
    static constexpr int QuitWaitMs = 1000;

    QStringList listedPorts() const;
    // Fills the port list with the names, each with what the system says of its device (maker,
    // product, serial number) as its tooltip and, for screen readers, its description; text is
    // selected when listed, otherwise left in the edit field, and when empty the first port is
    // chosen.
    void showPorts(const QStringList &names, const QString &text);
    void showFreshPortList();
    void showConnectedPort();
    bool readyForSerialMode();

    std::unique_ptr<Ui::RIC> ui;
    // Every send the windows make is recorded; it outlives the session to record a last cut send.
    RecordWriter m_record;
    ScannerSession m_session;
    // While ListComPorts shows the emptied list: a change of ports heard then would fill it
    // before the fresh list does.
    bool m_listEmptied = false;
    // The port of the last successful Connect, chosen again when it comes back after it went away,
    // unless the user has picked or typed a port since.
    QString m_lastConnectedPort;
    // The form's own caption, which a wait for a lost scanner extends.
    QString m_caption;
};
