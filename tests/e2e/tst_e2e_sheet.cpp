// A setup sheet against the virtual scanner: the README's example profile applied over the wire to
// one vscan, and printed as a sheet that another vscan reads, end in the same settings.
#include "BarcodeSymbol.h"
#include "Decoder.h"
#include "KnownSettingsPanel.h"
#include "MessageBoxAnswerer.h"
#include "ModalWatcher.h"
#include "PrintQueue.h"
#include "RIC.h"
#include "SetupSheet.h"
#include "SheetLayout.h"
#include "VscanProcess.h"
#include "WidgetActions.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The example profile as the README shows it: the indented lines from "# shop.profile".
QByteArray readmeProfile()
{
    QFile readme(QStringLiteral(VARNOX_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList profile;
    for (const QByteArray &line : readme.readAll().split('\n')) {
        if (profile.isEmpty() && !line.startsWith("    # shop.profile"))
            continue;
        if (!line.startsWith("    "))
            break;
        profile << line.mid(4);
    }
    return profile.join('\n') + '\n';
}

const QStringList Settings{QStringLiteral("prefix:"), QStringLiteral("suffix:"), QStringLiteral("cut:"),
                           QStringLiteral("minimum length:")};

QStringList stateOf(VscanProcess &scanner)
{
    QStringList state;
    for (const QString &setting : Settings)
        state << scanner.lastState(setting);
    return state;
}

// The decoder commands a vscan took, in order.
QStringList commandsTaken(VscanProcess &scanner)
{
    QStringList commands;
    static const QRegularExpression command(QStringLiteral("command (\"[^\"]*\")"));
    for (const QRegularExpressionMatch &match : command.globalMatch(scanner.output()))
        commands << match.captured(1);
    return commands;
}

// Jobs the print system knows of, done or not.
int submittedJobs()
{
    return int(run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")})
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

// Types the file's whole path into the file dialog and presses Open. Typed, the name does not
// depend on the dialog's folder listing, which goes on in a thread of its own.
void chooseFile(QFileDialog &dialog, const QString &path)
{
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    static_cast<QDialog &>(dialog).accept(); // QFileDialog's own is protected
}

} // namespace

class TestSheetEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sheetSetsWhatApplySets();
    void sheetPrintedFromTheDecoderWindowSetsWhatApplySets();
    void decoderWindowRefusesABadProfile();
    void knownSettingsPrintedFromTheDecoderWindowSetWhatWasSent();
    void refusedJobIsTold_data();
    void refusedJobIsTold();

private:
    // The printed PDF of a job whose title starts so, turned into pictures; their paths in order.
    QStringList printedPages(const QStringList &folders, const QString &jobPrefix, const QDateTime &since);

    int run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    QString writeProfile(const QByteArray &text, const QString &name = QStringLiteral("shop.profile"));
    // The profile applied by varnoxctl to a vscan of its own, which the test keeps.
    bool applyOverTheWire(VscanProcess &wired, const QString &port, const QString &profile);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSheetEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
}

void TestSheetEndToEnd::cleanup()
{
    m_dir.reset();
}

int TestSheetEndToEnd::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOX_DEVICE_DIR"), m_dir->filePath(QStringLiteral("dev")));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The scanners go on printing meanwhile; their output is read by the event loop.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitCode() != 0)
        qWarning().noquote() << program << process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString TestSheetEndToEnd::writeProfile(const QByteArray &text, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

bool TestSheetEndToEnd::applyOverTheWire(VscanProcess &wired, const QString &port, const QString &profile)
{
    return wired.start()
           && run(QStringLiteral(VARNOXCTL_PATH), {QStringLiteral("apply"), QStringLiteral("--port"), port, profile}) == 0;
}

void TestSheetEndToEnd::sheetSetsWhatApplySets()
{
    const QByteArray profileText = readmeProfile();
    QVERIFY2(profileText.contains("prefix 5A 2D") && profileText.contains("send 000603"), profileText.constData());
    const QString profile = writeProfile(profileText);
    QVERIFY(!profile.isEmpty());

    VscanProcess wired(m_dir->filePath(QStringLiteral("dev/ttyWIRED")), {QStringLiteral("--state")});
    QVERIFY(applyOverTheWire(wired, QStringLiteral("ttyWIRED"), profile));

    // On paper, with a product's Code 128 symbol that reads as a command under the last row.
    QString written;
    QCOMPARE(run(QStringLiteral(VARNOX_SHEET_PATH), {profile, QStringLiteral("-o"), m_dir->filePath(QStringLiteral("sheet.png")),
                                                     QStringLiteral("--page"), QStringLiteral("a4")},
                 &written),
             0);
    const QStringList pages = written.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!pages.isEmpty());
    const SetupSheet sheet = setupSheetFromProfile(QStringLiteral("shop.profile"), {}, parseProfile(profileText).lines);
    const SheetLayout layout = layOutSheet(sheet, QPageSize(QPageSize::A4).size(QPageSize::Millimeter));
    QCOMPARE(pages.size(), layout.pages.size());
    QImage last(pages.last());
    QVERIFY(!last.isNull());
    {
        const double dotsPerMm = 300 / 25.4;
        const QRectF below = layout.pages.last().entries.last().text;
        const BarcodeSymbol product = encodeCode128("003204");
        QPainter painter(&last);
        drawBarcode(painter, QRectF(std::round(below.left() * dotsPerMm), std::round((below.bottom() + 12) * dotsPerMm),
                                    5 * product.modules, std::round(10 * dotsPerMm)),
                    product);
    }
    QVERIFY(last.save(pages.last()));

    QStringList reading{QStringLiteral("--state")};
    for (const QString &page : pages)
        reading << QStringLiteral("--read-image") << page;
    const QString readerLink = m_dir->filePath(QStringLiteral("dev/ttyREAD"));
    VscanProcess reader(readerLink, reading);
    QVERIFY(reader.start());
    QVERIFY(reader.waitFor(QStringLiteral("data Code128 \"003204\"")));

    QCOMPARE(commandsTaken(reader), commandsTaken(wired));
    QCOMPARE(stateOf(reader), stateOf(wired));
    QVERIFY(stateOf(reader).at(3).contains(QStringLiteral("Code 39 6")));
    QVERIFY2(reader.faults().isEmpty(), qPrintable(reader.faults().join(u'\n')));
    QVERIFY2(wired.faults().isEmpty(), qPrintable(wired.faults().join(u'\n')));

    // The product's code goes out as data, formatted with the settings read before it, once a
    // program opens the port that came back after 000603.
    reader.mark();
    QVERIFY(reader.waitFor(QStringLiteral("ready: connect the program")));
    const int port = ::open(QFile::encodeName(readerLink).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(port >= 0);
    QByteArray received;
    (void)QTest::qWaitFor([&] {
        char buffer[64];
        const ssize_t n = ::read(port, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, n);
        return received.endsWith("\r\n");
    }, 10000);
    ::close(port);
    QCOMPARE(received, QByteArray("Z-03204\r\r\n"));
    QCOMPARE(stateOf(reader), stateOf(wired));
}

// Through the window and the real default queue (the PDF printer the test command sets up): the
// printed PDF, turned into pictures, sets a scanner as varnoxctl does.
void TestSheetEndToEnd::sheetPrintedFromTheDecoderWindowSetsWhatApplySets()
{
    QVERIFY2(!defaultPrinter().isEmpty(), "the test command sets up a default printer");
    // The printer names its file after the job, which is named after the profile: a name of this
    // run's own, so a run beside it cannot take or remove this run's file.
    const QString name = QStringLiteral("shop%1").arg(QCoreApplication::applicationPid());
    const QString profile = writeProfile(readmeProfile(), name + QStringLiteral(".profile"));
    QVERIFY(!profile.isEmpty());
    VscanProcess wired(m_dir->filePath(QStringLiteral("dev/ttyWIRED")), {QStringLiteral("--state")});
    QVERIFY(applyOverTheWire(wired, QStringLiteral("ttyWIRED"), profile));

    const QStringList folders = pdfOutputFolders();
    // Whole seconds on some file systems.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    // Paper needs no scanner: the window is not connected.
    ScannerSession session{PortEnumerator(m_dir->filePath(QStringLiteral("dev")))};
    Decoder window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalWatcher watcher(ModalWatcher::Unexpected::Close);
    watcher.onNext<QFileDialog>([&](QFileDialog &dialog) {
        chooseFile(dialog, profile);
    });
    watcher.onNext<QPrintDialog>([](QPrintDialog &dialog) { dialog.accept(); });
    auto *button = window.findChild<QToolButton *>(QStringLiteral("PrintSheet"));
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), QStringLiteral("Print setup sheet…"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(watcher.pending(), 0);
    QCOMPARE(watcher.openedCount(), 2);

    QStringList reading{QStringLiteral("--state")};
    for (const QString &page : printedPages(folders, QStringLiteral("Setup_sheet__") + name, started))
        reading << QStringLiteral("--read-image") << page;
    QCOMPARE(reading.size(), 5); // two pages
    VscanProcess reader(m_dir->filePath(QStringLiteral("dev/ttyREAD")), reading);
    QVERIFY(reader.start());
    QVERIFY(reader.waitFor(QStringLiteral("\"000603\"")));
    QCOMPARE(commandsTaken(reader), commandsTaken(wired));
    QCOMPARE(stateOf(reader), stateOf(wired));
    QVERIFY2(reader.faults().isEmpty(), qPrintable(reader.faults().join(u'\n')));
}

// A profile the checker refuses is not printed: a notice names the file and the line.
void TestSheetEndToEnd::decoderWindowRefusesABadProfile()
{
    const QString profile = writeProfile("prefix 5A 2D\ncut sideways 2\n");
    ScannerSession session{PortEnumerator(m_dir->filePath(QStringLiteral("dev")))};
    Decoder window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBoxAnswerer boxes;
    boxes.answer(QMessageBox::Ok);
    ModalWatcher watcher(ModalWatcher::Unexpected::Close);
    watcher.onNext<QFileDialog>([&](QFileDialog &dialog) {
        chooseFile(dialog, profile);
    });
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("PrintSheet")), Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("This profile cannot be printed.")});
    QVERIFY2(boxes.seen().first().informativeText.startsWith(profile + QStringLiteral(":2: cut takes front or back")),
             qPrintable(boxes.seen().first().informativeText));
    // The file dialog only: no print dialog was opened.
    QCOMPARE(watcher.openedCount(), 1);
}

QStringList TestSheetEndToEnd::printedPages(const QStringList &folders, const QString &jobPrefix, const QDateTime &since)
{
    QString pdf;
    if (!QTest::qWaitFor([&] { return !(pdf = printedPdf(folders, jobPrefix, since)).isEmpty(); }, 90000)
        || !QTest::qWaitFor([&] { return ::run(QStringLiteral("pdfinfo"), {pdf}).contains(QLatin1String("Pages:")); }, 10000))
        return {};
    int exitCode = -1;
    ::run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                       QStringLiteral("-png"), pdf, m_dir->filePath(QStringLiteral("printed"))},
          &exitCode);
    QFile::remove(pdf);
    QStringList pages;
    for (const QString &page : QDir(m_dir->path()).entryList({QStringLiteral("printed-*.png")}, QDir::Files, QDir::Name))
        pages << m_dir->filePath(page);
    return exitCode == 0 ? pages : QStringList{};
}

// What the record says was sent to the connected scanner, printed from the decoder window through
// the default queue, sets another scanner to the same.
void TestSheetEndToEnd::knownSettingsPrintedFromTheDecoderWindowSetWhatWasSent()
{
    QVERIFY2(!defaultPrinter().isEmpty(), "the test command sets up a default printer");
    const QByteArray previousRecord = qgetenv("VARNOX_RECORD");
    qputenv("VARNOX_RECORD", m_dir->filePath(QStringLiteral("record.sqlite")).toLocal8Bit());
    const auto restoreRecord = qScopeGuard([&] {
        if (previousRecord.isNull())
            qunsetenv("VARNOX_RECORD");
        else
            qputenv("VARNOX_RECORD", previousRecord);
    });
    // The job, named after the port, is this run's own.
    const QString port = QStringLiteral("ttyK%1").arg(QCoreApplication::applicationPid());
    const QString dev = m_dir->filePath(QStringLiteral("dev"));
    VscanProcess wired(dev + u'/' + port, {QStringLiteral("--state")});
    QVERIFY(wired.start());
    RIC ric(PortEnumerator(dev, {}));
    ric.show();
    ric.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentText(port);
    click(ric, "Command1");
    QVERIFY(ric.session().isConnected());
    Decoder window(ric.session(), &ric);
    window.showKnownSettings(ric.record());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *panel = window.findChild<KnownSettingsPanel *>();
    QVERIFY(panel);

    MessageBoxAnswerer boxes;
    boxes.answer(QMessageBox::Yes);
    boxes.answer(QMessageBox::Ok);
    QVERIFY(panel->applyProfileFrom(writeProfile("prefix 5A 2D\nsuffix 0D\nmin-length code39 6\ncut front 1\n")));
    QTRY_VERIFY(panel->knownProfile().contains("cut front 1"));

    const QStringList folders = pdfOutputFolders();
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    boxes.answer(QMessageBox::Yes); // the known settings, not a profile file
    ModalWatcher watcher(ModalWatcher::Unexpected::Close);
    watcher.onNext<QPrintDialog>([](QPrintDialog &dialog) { dialog.accept(); });
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("PrintSheet")), Qt::LeftButton);
    QCOMPARE(boxes.seen().size(), 3);
    QCOMPARE(boxes.seen().last().text, QStringLiteral("Print which settings as a setup sheet?"));
    QCOMPARE(watcher.openedCount(), 1);

    QStringList reading{QStringLiteral("--state")};
    for (const QString &page : printedPages(folders, QStringLiteral("Setup_sheet__Known_settings_of_") + port, started))
        reading << QStringLiteral("--read-image") << page;
    QCOMPARE(reading.size(), 3); // one page
    VscanProcess reader(dev + QStringLiteral("/ttyREAD"), reading);
    QVERIFY(reader.start());
    QTRY_COMPARE(stateOf(reader), stateOf(wired));
    // The same commands; the record folds them in an order of its own.
    QStringList taken = commandsTaken(reader);
    QStringList sent = commandsTaken(wired);
    taken.sort();
    sent.sort();
    QCOMPARE(taken, sent);
    QVERIFY2(reader.faults().isEmpty(), qPrintable(reader.faults().join(u'\n')));
}

void TestSheetEndToEnd::refusedJobIsTold_data()
{
    addQueueRefusalRows();
}

// A queue that takes no jobs, or would keep them: the user is told the sheet was not printed and
// why, and no job is left behind.
void TestSheetEndToEnd::refusedJobIsTold()
{
    QFETCH(QString, refuse);
    QFETCH(QString, restore);
    QFETCH(QString, reason);
    const QString printer = defaultPrinter();
    QVERIFY2(!printer.isEmpty(), "the test command sets up a default printer");
    int exitCode = -1;
    ::run(refuse, {printer}, &exitCode);
    QCOMPARE(exitCode, 0);
    const auto putBack = qScopeGuard([&] { ::run(restore, {printer}); });
    const int jobsBefore = submittedJobs();

    const QString profile = writeProfile("prefix 5A 2D\n");
    ScannerSession session{PortEnumerator(m_dir->filePath(QStringLiteral("dev")))};
    Decoder window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBoxAnswerer boxes;
    boxes.answer(QMessageBox::Ok);
    ModalWatcher watcher(ModalWatcher::Unexpected::Close);
    watcher.onNext<QFileDialog>([&](QFileDialog &dialog) { chooseFile(dialog, profile); });
    watcher.onNext<QPrintDialog>([](QPrintDialog &dialog) { dialog.accept(); });
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("PrintSheet")), Qt::LeftButton);
    QCOMPARE(watcher.openedCount(), 2);
    QCOMPARE(boxes.seen().size(), 1);
    const QString text = boxes.seen().first().text;
    const QString expected = QStringLiteral("The setup sheet could not be printed: the printer %1 %2").arg(printer, reason);
    QVERIFY2(tellsRefusal(text, expected), qPrintable(text));
    QCOMPARE(submittedJobs(), jobsBefore);
}

QTEST_MAIN(TestSheetEndToEnd)
#include "tst_e2e_sheet.moc"
