#pragma once

#include "DataFile.h"

#include <QDialog>

#include <memory>

namespace Ui {
class RX;
}

class ScannerSession;
class QTimer;
class ScanCodes;

// The scan data window. Serial mode: the codes the session assembles from the scanner's bytes go
// into ScanCodes, shown by a read-only list view in the form's text box's place. Keyboard mode: the
// scanner types into the text box Text1; what arrives on the port is read and thrown away.
// Saves append the list to DATA.TXT.
class RX : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Serial, Keyboard };

    static constexpr char KeyboardCaption[] = "SCANNING DATA AND REPORTS HID MODE";
    // The receiver starts this long after the window opens.
    static constexpr int StartDelayMs = 200;

    // dataFolder is where DATA.TXT lies (the working folder in the program).
    RX(ScannerSession &session, Mode mode, const QString &dataFolder, QWidget *parent = nullptr);
    ~RX() override;

    // The list as bytes: the received entries in serial mode, the typed text with CR LF line
    // breaks in keyboard mode (empty when it holds a character without a Latin-1 byte).
    std::optional<QByteArray> listBytes() const;
    // Entries received so far in serial mode (since the last Clear list).
    int entryCount() const;

public slots:
    // Every way of closing ends here (Quit, the close box): the receiver stops for good.
    void done(int result) override;

protected:
    // The close box asks before codes never appended are lost; a close the program makes does not.
    void closeEvent(QCloseEvent *event) override;
    // Keyboard mode: keys typed on a button go to the list; see keepScannedKeysInTheList().
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void quit();
    void startReceiver();
    void appendToDataFile();
    void deleteDataFile();
    void clearList();

private:
    bool listIsEmpty() const;
    // Codes in the list that no save has put into DATA.TXT.
    int unsavedCodeCount() const;
    // True when the list holds nothing unsaved, or the user agrees to lose it.
    bool mayLoseList();
    void keepScannedKeysInTheList();
    // Where the scanner types in keyboard mode, and where the keys it types while a message box
    // is open go once the box has closed (TypedKeysHold); none in serial mode.
    QWidget *scannerKeyboard() const;

    std::unique_ptr<Ui::RX> ui;
    ScannerSession &m_session;
    const Mode m_mode;
    const DataFile m_dataFile;
    QTimer *m_timer1;
    // From Timer1's firing until the window closes; the stopped timer cannot start it again.
    bool m_receiving = false;
    ScanCodes *m_codes = nullptr; // serial mode only
    // What DATA.TXT holds of the list: the entries (serial mode) or the text (keyboard mode) of
    // the last save.
    int m_savedEntries = 0;
    QString m_savedText;
};
