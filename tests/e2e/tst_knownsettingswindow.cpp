// The decoder window's known settings against the virtual scanner: a profile applied line by line
// from the window, what the window then shows, the profile it saves, a bad profile that sends
// nothing, and Cancel between lines.
#include "Decoder.h"
#include "KnownSettingsPanel.h"
#include "MessageBoxAnswerer.h"
#include "PortEnumerator.h"
#include "RIC.h"
#include "VscanProcess.h"
#include "WidgetActions.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString PortName = QStringLiteral("ttyV0");

} // namespace

// Qt Test runs init() before and cleanup() after each of the three tests, so each one gets its own
// folder, scanner, main window and decoder window.
class TestKnownSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void applyShowAndSave();
    void badProfileSendsNothing();
    void cancelBetweenLines();

private:
    QString writeProfile(const QByteArray &text);
    // Looks the widget up and reads it on each call, so the QTRY macros can poll it for fresh
    // text.
    QString shownText() { return m_panel->findChild<QPlainTextEdit *>(QStringLiteral("KnownSettingsText"))->toPlainText(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VscanProcess> m_scanner;
    std::unique_ptr<RIC> m_ric;
    std::unique_ptr<Decoder> m_decoder;
    // Not owned: it is found inside m_decoder and dangles once cleanup() resets that, until init()
    // looks it up again.
    KnownSettingsPanel *m_panel = nullptr;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};

void TestKnownSettingsWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
    // Set before the RIC is constructed. The path lies in the new temporary folder, so no record
    // file from an earlier test is there.
    qputenv("VARNOX_RECORD", m_dir->filePath(QStringLiteral("record.sqlite")).toLocal8Bit());
    const QString dev = m_dir->filePath(QStringLiteral("dev"));
    m_scanner = std::make_unique<VscanProcess>(dev + u'/' + PortName, QStringList{QStringLiteral("--state")});
    QVERIFY(m_scanner->start());
    m_ric = std::make_unique<RIC>(PortEnumerator(dev, {}));
    m_ric->show();
    m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentText(PortName);
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    m_decoder = std::make_unique<Decoder>(m_ric->session(), m_ric.get());
    m_decoder->showKnownSettings(m_ric->record());
    m_decoder->show();
    m_panel = m_decoder->findChild<KnownSettingsPanel *>();
    QVERIFY(m_panel);
    // Below the form's controls, inside the window.
    QVERIFY(m_decoder->rect().contains(m_panel->geometry()));
    QVERIFY(m_panel->geometry().top() >= m_decoder->findChild<QWidget *>(QStringLiteral("Command1"))->geometry().bottom());
    m_boxes = std::make_unique<MessageBoxAnswerer>();
}

void TestKnownSettingsWindow::cleanup()
{
    // The decoder window was built on the RIC's session and on the RIC itself, so it has to go
    // before m_ric.
    m_boxes.reset();
    m_decoder.reset();
    m_ric.reset();
    // Null when init() failed before creating the scanner.
    if (m_scanner)
        QVERIFY(m_scanner->faults().isEmpty());
    m_scanner.reset();
    m_dir.reset();
}

// Replaces shop.profile on each call and returns its path, or an empty string when it cannot be
// opened. QVERIFY is no use here, as it returns without a value. The file name matters:
// badProfileSendsNothing() expects it in the error text.
QString TestKnownSettingsWindow::writeProfile(const QByteArray &text)
{
    const QString path = m_dir->filePath(QStringLiteral("shop.profile"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return path;
}

void TestKnownSettingsWindow::applyShowAndSave()
{
    QVERIFY(shownText().isEmpty());
    QCOMPARE(m_panel->findChild<QLabel *>(QStringLiteral("KnownSettingsNote"))->text(),
             QStringLiteral("Nothing was sent to this scanner from this computer."));
    // Both answers are queued up front because applyProfileFrom() returns only after its boxes are
    // closed: first the question listing the lines, then the result.
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    QVERIFY(m_panel->applyProfileFrom(writeProfile("# the tills\nprefix 5A 2D\nsuffix none\nmin-length code39 6\ncut front 2\n")));
    const QList<MessageBoxAnswerer::Seen> seen = m_boxes->seen();
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen.first().text.contains(QStringLiteral("line 2: prefix 5A 2D\nline 3: suffix none")), qPrintable(seen.first().text));
    QCOMPARE(seen.last().text, QStringLiteral("4 of 4 lines of the profile were sent."));
    QVERIFY(seen.last().informativeText.contains(QStringLiteral("line 5: cut front 2 — sent")));

    QTRY_VERIFY2(shownText().contains(QStringLiteral("cut from the front: 2,")), qPrintable(shownText()));
    QVERIFY(shownText().startsWith(QStringLiteral("prefix: \"Z-\" (5A 2D), sent ")));
    QVERIFY(shownText().contains(QStringLiteral("minimum length Code 39: 6, sent ")));
    // The cut is the last line sent, so once the scanner reports it, the prefix and suffix before
    // it can be compared without waiting.
    QTRY_COMPARE(m_scanner->lastState(QStringLiteral("cut:")), QStringLiteral("cut: 2 from the front, 0 from the back"));
    QCOMPARE(m_scanner->lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));
    QCOMPARE(m_scanner->lastState(QStringLiteral("suffix:")), QStringLiteral("suffix: none"));

    const QString saved = m_dir->filePath(QStringLiteral("saved.profile"));
    QVERIFY(m_panel->saveProfileTo(saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The line breaks on both sides make each match a whole line; the order of the lines is not
    // checked.
    for (const char *line : {"\nprefix 5A 2D\n", "\nsuffix none\n", "\ncut front 2\n", "\nmin-length code39 6\n"})
        QVERIFY2(text.contains(line), text.constData());
}

void TestKnownSettingsWindow::badProfileSendsNothing()
{
    m_scanner->mark();
    m_boxes->answer(QMessageBox::Ok);
    QVERIFY(!m_panel->applyProfileFrom(writeProfile("prefix 5A 2D\n\nmin-length code39 600\n")));
    // A single box, the error: the question whether to send is never reached.
    QCOMPARE(m_boxes->seen().size(), 1);
    QVERIFY2(m_boxes->seen().first().text.contains(QStringLiteral("shop.profile:3: the minimum length")),
             qPrintable(m_boxes->seen().first().text));
    QVERIFY(m_boxes->seen().first().text.endsWith(QStringLiteral("Nothing was sent.")));
    // Something that must not happen cannot be polled for, so a fixed time is allowed for stray
    // output.
    QTest::qWait(300);
    QVERIFY(!m_scanner->output().mid(0).contains(QStringLiteral("02240")));
}

void TestKnownSettingsWindow::cancelBetweenLines()
{
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    // Cancel pressed while the first line goes out.
    QTimer::singleShot(300, this, [] {
        // applyProfileFrom() is still running when this fires, so the dialog is searched for among
        // the top-level windows.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *progress = qobject_cast<QProgressDialog *>(widget); progress && progress->isVisible())
                progress->cancel();
        }
    });
    QVERIFY(!m_panel->applyProfileFrom(writeProfile("prefix 41 42 43\ncut back 3\nmin-length code93 5\n")));
    const QString results = m_boxes->seen().last().informativeText;
    QCOMPARE(results, QStringLiteral("line 1: prefix 41 42 43 — sent\nline 2: cut back 3 — not sent: cancelled\n"
                                     "line 3: min-length code93 5 — not sent: cancelled"));
    // The line that was going out went out whole.
    QTRY_COMPARE(m_scanner->lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"ABC\" (41 42 43)"));
    // Still zero on both sides, so "cut back 3" never reached the scanner.
    QCOMPARE(m_scanner->lastState(QStringLiteral("cut:")), QStringLiteral("cut: 0 from the front, 0 from the back"));
}

QTEST_MAIN(TestKnownSettingsWindow)
#include "tst_knownsettingswindow.moc"
