#pragma once

#include "ScannerSession.h"

#include <QByteArray>
#include <QDialog>

#include <memory>

namespace Ui {
class Decoder;
}

class KnownSettingsPanel;
class RecordWriter;

// The decoder settings window: the command catalogue (read afresh at each opening) in MSFlexGrid1,
// the selected row sent to the decoder, and the four windows that build commands of their own.
class Decoder : public QDialog
{
    Q_OBJECT

public:
    static constexpr int GridRows = 300;

    explicit Decoder(ScannerSession &session, QWidget *parent = nullptr);
    ~Decoder() override;

    // Shows, below the window's own controls, the connected scanner's known settings from the
    // record, with Save profile… and Apply profile….
    void showKnownSettings(RecordWriter &record);

    // The command bytes of the selected row (Label2 shows them as text).
    QByteArray selectedCommand() const;

    // Refused while a send or the reopening runs: no port is left open behind a red indicator.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void copySelectedRow();
    void sendSelectedCommand();
    void followState(ScannerSession::State state);
    void finishReopening(bool reopened);
    void printSetupSheet();

private:
    void setUpGrid();
    template <typename Window>
    void openWindow(bool needsConnection);

    std::unique_ptr<Ui::Decoder> ui;
    ScannerSession &m_session;
    KnownSettingsPanel *m_knownSettings = nullptr;
};
