#pragma once

#include "ScannerSession.h"

#include <QDateTime>
#include <QGroupBox>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class RecordWriter;

// Below the decoder window's own controls: the connected scanner's known settings as the record
// of sends folds them (sent by this computer, not read from the scanner), Save profile… to keep
// them as a varnoxctl profile and Apply profile… to send one line by line.
class KnownSettingsPanel : public QGroupBox
{
    Q_OBJECT

public:
    KnownSettingsPanel(ScannerSession &session, RecordWriter &record, QWidget *parent = nullptr);

    // What the buttons do once a file is chosen; false when nothing was written or sent.
    bool saveProfileTo(const QString &path);
    bool applyProfileFrom(const QString &path);

    // Folds the record again for the connected scanner.
    void refresh();

    // The known settings as a profile, and when they were last sent; empty when nothing is known.
    QByteArray knownProfile() const { return m_profile; }
    QDateTime lastSend() const { return m_lastSend; }

private:
    void chooseAndSave();
    void chooseAndApply();
    bool waitForReopening();

    ScannerSession &m_session;
    RecordWriter &m_record;
    QLabel *m_note;
    QPlainTextEdit *m_settings;
    QPushButton *m_save;
    QPushButton *m_apply;
    QByteArray m_profile; // the known settings as a profile; empty when nothing is known
    QDateTime m_lastSend;
};
