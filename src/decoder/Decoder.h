#pragma once

#include "DecoderSender.h"
#include "PortClaim.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDialog>

#include <memory>

class Connection;
class PortWatcher;
class QTimer;

namespace Ui {
class Decoder;
}

// The decoder settings window: the command catalogue in the grid MSFlexGrid1, the selected
// setting and command in Label1 and Label2, sending the selected command, and the four windows
// that build decoder commands of their own. Opened modally; each opening reads the catalogue
// afresh from the working folder.
class Decoder : public QDialog
{
    Q_OBJECT

public:
    static constexpr int GridRows = 300;
    static constexpr int ReopenDelayMs = 2500;
    // A scanner that is not back when the port is reopened is waited for until this long after
    // the reopen command was sent.
    static constexpr int ReopenGiveUpMs = 10000;

    explicit Decoder(Connection &connection, QWidget *parent = nullptr);
    ~Decoder() override;

    // The command bytes of the selected row (Label2 shows them as text).
    QByteArray selectedCommand() const { return m_selectedCommand; }

    // Closing is refused while a send or the reopening of the port is under way, so the port is
    // never left open behind a red indicator.
    void reject() override;

signals:
    // The reopening after the reopen command has ended, the port open again or given up; from
    // the send until here the window cannot be closed.
    void reopeningFinished(bool reopened);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void copySelectedRow();
    void sendSelectedCommand();
    void reopenPort();
    void reopenReturnedPort();
    void finishReopening(bool reopened);
    void openDirectCommand();
    void openPrefixSuffix();
    void openCutTruncate();
    void openMinLength();

private:
    void setUpGrid();
    void loadCatalogue();
    void selectRow(int row);
    void waitForReturningPort();
    bool failedFor(PortOpenFailure::Reason reason) const;

    std::unique_ptr<Ui::Decoder> ui;
    Connection &m_connection;
    QTimer *m_timer1;
    QTimer *m_giveUpTimer;
    PortWatcher *m_portWatcher;
    QDeadlineTimer m_giveUpAt;
    QString m_caption;
    QByteArray m_selectedCommand;
    // Keeps every send out from the reopen command until the port has been reopened.
    SendHold m_reopenHold;
};
