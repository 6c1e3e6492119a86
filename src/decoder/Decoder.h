#pragma once

#include "DecoderSender.h"
#include "PortClaim.h"

#include <QByteArray>
#include <QDialog>

#include <memory>

class Connection;
class PortWatcher;
class QTimer;

namespace Ui {
class Decoder;
}

// The decoder settings window: the command catalogue (read afresh at each opening) in MSFlexGrid1,
// the selected row sent to the decoder, and the four windows that build commands of their own.
class Decoder : public QDialog
{
    Q_OBJECT

public:
    static constexpr int GridRows = 300;
    static constexpr int ReopenDelayMs = 2500;
    // How long after the reopen command a scanner that is not back yet is waited for.
    static constexpr int ReopenGiveUpMs = 10000;

    explicit Decoder(Connection &connection, QWidget *parent = nullptr);
    ~Decoder() override;

    // The command bytes of the selected row (Label2 shows them as text).
    QByteArray selectedCommand() const;

    // Refused while a send or the reopening runs: no port is left open behind a red indicator.
    void reject() override;

signals:
    // The reopening after the reopen command has ended, the port open again or given up.
    void reopeningFinished(bool reopened);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void copySelectedRow();
    void sendSelectedCommand();
    void reopenPort();
    void reopenReturnedPort();
    void finishReopening(bool reopened);

private:
    void setUpGrid();
    bool failedFor(PortOpenFailure::Reason reason) const;
    template <typename Window>
    void openWindow(bool needsConnection);

    std::unique_ptr<Ui::Decoder> ui;
    Connection &m_connection;
    QTimer *m_timer1;
    QTimer *m_giveUpTimer;
    PortWatcher *m_portWatcher;
    QString m_caption;
    // Keeps every send out from the reopen command until the port has been reopened.
    SendHold m_reopenHold;
};
