/*
 * Shows what the record of sends says this computer sent to the connected scanner, saves that as a
 * profile, and sends a profile file line by line. refresh() rebuilds the text, the profile bytes
 * and the last send time together, and saving writes those stored bytes, not the text on display.
 * Applying goes through the session, and the panel catches up through the signals of the session
 * and the record writer. Sending and waiting for a reopened port run nested event loops, so
 * refresh() and the button handlers can run in the middle of an apply.
 */
#include "KnownSettingsPanel.h"

#include "KnownSettings.h"
#include "MessageBoxes.h"
#include "ProfileFile.h"
#include "RecordWriter.h"
#include "SendRecord.h"
#include "SendingControls.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

KnownSettingsPanel::KnownSettingsPanel(ScannerSession &session, RecordWriter &record, QWidget *parent)
    : QGroupBox(tr("Known settings: sent by this computer, not read from the scanner"), parent),
      m_session(session), m_record(record), m_note(new QLabel(this)), m_settings(new QPlainTextEdit(this)),
      m_save(new QPushButton(tr("Save profile…"), this)), m_apply(new QPushButton(tr("Apply profile…"), this))
{
    setObjectName(QStringLiteral("KnownSettings"));
    m_settings->setObjectName(QStringLiteral("KnownSettingsText"));
    m_settings->setReadOnly(true);
    m_settings->setAccessibleName(tr("Known settings of the connected scanner"));
    m_settings->setAccessibleDescription(title());
    m_note->setObjectName(QStringLiteral("KnownSettingsNote"));
    m_save->setObjectName(QStringLiteral("SaveProfile"));
    m_apply->setObjectName(QStringLiteral("ApplyProfile"));
    // In a dialog a push button is auto-default unless told otherwise, so Enter could press one of
    // these and open a file dialog.
    m_save->setAutoDefault(false);
    m_apply->setAutoDefault(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_save);
    buttons->addWidget(m_apply);
    buttons->addStretch();
    auto *text = new QVBoxLayout;
    text->addWidget(m_note);
    text->addWidget(m_settings);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, &KnownSettingsPanel::chooseAndSave);
    connect(m_apply, &QPushButton::clicked, this, &KnownSettingsPanel::chooseAndApply);
    connect(&m_session, &ScannerSession::stateChanged, this, &KnownSettingsPanel::refresh);
    // Queued, so the record is read from the event loop once the code that emitted the signal has
    // returned, not in the middle of it.
    connect(&m_record, &RecordWriter::recorded, this, &KnownSettingsPanel::refresh, Qt::QueuedConnection);
    // Only Apply is listed: saving writes bytes already held here and needs no port.
    disableWhileSending(m_session, {m_apply});
    refresh();
}

void KnownSettingsPanel::refresh()
{
    // Cleared before the early returns, so none of them leaves an earlier scanner's profile or
    // time behind; saveProfileTo() takes an empty profile to mean there is nothing to save.
    m_profile.clear();
    m_lastSend = {};
    const bool connected = m_session.isConnected();
    // This can run during a send, so being connected is not enough: without the second test a
    // refresh would re-enable the button that disableWhileSending() had just made unavailable.
    m_apply->setEnabled(connected && !m_session.isSending());
    if (!connected) {
        m_note->setText(tr("Not connected: connect a scanner to see what this computer sent it."));
        m_settings->clear();
        m_save->setEnabled(false);
        return;
    }
    SendRecord record(m_record.path());
    const SendRecord::Sends sends = record.sendsTo(m_session.identity());
    if (!sends.error.isEmpty()) {
        m_note->setText(tr("The record of sends cannot be read: %1").arg(sends.error));
        m_settings->clear();
        m_save->setEnabled(false);
        return;
    }
    QList<FoldedSend> folded;
    for (const RecordedSend &send : sends.sends)
        folded.append(send.folded());
    const KnownSettings settings = foldSends(folded);
    // A record that reads well but holds no send for this scanner is no error; the invalid time
    // tells it apart from a fold with settings to show.
    if (!settings.lastSend.isValid()) {
        m_note->setText(tr("Nothing was sent to this scanner from this computer."));
        m_settings->clear();
        m_save->setEnabled(false);
        return;
    }
    m_note->setText(tr("Last send: %1 UTC").arg(settings.lastSend.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    m_settings->setPlainText(describeKnownSettings(settings).join(u'\n'));
    m_profile = profileFromKnownSettings(settings);
    m_lastSend = settings.lastSend;
    m_save->setEnabled(true);
}

void KnownSettingsPanel::chooseAndSave()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save profile"), QString(),
                                                      tr("Profiles (*.profile);;All files (*)"));
    if (!path.isEmpty())
        saveProfileTo(path);
}

void KnownSettingsPanel::chooseAndApply()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Apply profile"), QString(),
                                                      tr("Profiles (*.profile);;All files (*)"));
    if (!path.isEmpty())
        applyProfileFrom(path);
}

// QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed open,
// a short write or a failed commit leaves an existing profile at that path as it was. The three
// steps short-circuit: after a short write commit() is not reached, and the temporary file is
// dropped.
bool KnownSettingsPanel::saveProfileTo(const QString &path)
{
    if (m_profile.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_profile) != m_profile.size() || !file.commit()) {
        MessageBoxes::showNotice(this, tr("The profile could not be saved to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool KnownSettingsPanel::waitForReopening()
{
    // Waiting makes sense only while a reopening is under way; in any other state no signal need
    // come and the loop below might not end, so the connection itself is the answer.
    if (m_session.state() != ScannerSession::State::Reopening)
        return m_session.isConnected();
    bool reopened = false;
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the lambda cannot touch
    // these locals after the return.
    connect(&m_session, &ScannerSession::reopeningFinished, &loop, [&](bool back) {
        reopened = back;
        loop.quit();
    });
    loop.exec();
    return reopened;
}

// Returns true only if every line counted as sent; with 3 of 4 sent it returns false, though the
// scanner has taken three. A line that was sent but whose port did not come back is not counted
// either.
bool KnownSettingsPanel::applyProfileFrom(const QString &path)
{
    const ProfileFile profile = readProfileFile(path);
    if (!profile.isGood()) {
        MessageBoxes::showNotice(this, tr("%1. Nothing was sent.").arg(profile.error));
        return false;
    }
    QStringList lines;
    for (const ProfileLine &line : profile.lines)
        lines << tr("line %1: %2").arg(line.number).arg(line.setting.text);
    if (!MessageBoxes::confirmWarning(this, tr("Send the profile to the scanner, line by line?\n\n%1").arg(lines.join(u'\n'))))
        return false;

    QProgressDialog progress(this);
    progress.setWindowTitle(tr("Apply profile"));
    progress.setCancelButtonText(tr("Cancel"));
    progress.setRange(0, int(profile.lines.size()));
    progress.setMinimumDuration(0);
    // The bar shows the lines already dealt with, so with 4 lines its last value is 3; the dialog
    // is ended by close() after the loop, not by reaching its maximum.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();

    QStringList results;
    QString stoppedBecause;
    qsizetype sent = 0;
    for (qsizetype i = 0; i < profile.lines.size(); ++i) {
        const Setting &setting = profile.lines.at(i).setting;
        // The first reason to stop is kept, as both tests need it to be empty. Later lines are
        // still walked through, so that the report has an entry for each line of the profile.
        if (stoppedBecause.isEmpty() && progress.wasCanceled())
            stoppedBecause = tr("not sent: cancelled");
        if (stoppedBecause.isEmpty() && !m_session.isConnected())
            stoppedBecause = tr("not sent: the scanner is not connected");
        if (!stoppedBecause.isEmpty()) {
            results << lines.at(i) + QStringLiteral(" — ") + stoppedBecause;
            continue;
        }
        progress.setLabelText(tr("Sending %1 (%2 of %3)").arg(lines.at(i)).arg(i + 1).arg(profile.lines.size()));
        progress.setValue(int(i));
        // The line goes out whole: Cancel is looked at between lines, never during a send.
        const SendResult result = sendAndWait(m_session, setting.commands);
        QString outcome = tr("sent");
        // The refusal is tested first because isSent() is false for it too: a refused line left
        // nothing on the scanner, while a cut one may have left a part.
        if (result.refusal) {
            outcome = tr("not sent: the scanner is busy or not connected");
            stoppedBecause = tr("not sent: an earlier line was not sent");
        } else if (!result.isSent()) {
            outcome = tr("cut: the port was lost during the send; the scanner may hold part of it");
            stoppedBecause = tr("not sent: an earlier line was cut");
        } else if (setting.reopens && !waitForReopening()) {
            outcome = tr("sent, but the port did not come back after the scanner's restart");
            stoppedBecause = tr("not sent: the port did not come back");
        } else {
            ++sent;
        }
        results << lines.at(i) + QStringLiteral(" — ") + outcome;
    }
    progress.close();
    MessageBoxes::showNotice(this, tr("%1 of %2 lines of the profile were sent.").arg(sent).arg(profile.lines.size()),
                             results.join(u'\n'));
    return sent == profile.lines.size();
}
