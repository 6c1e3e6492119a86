/*
 * Tests the working mode page by what leaves it: pixels on the screen, a page from the print queue
 * and the state of the scanner port. One table of captions and commands feeds the expectations,
 * and barcodes are read back with Code128Reader, so the program's encoder is not checked against
 * itself. Each test starts with a fresh unconnected program from the fixture and builds the page
 * from its session, or opens it through the main window. Answers to message boxes are queued
 * before the click that raises them. The printing tests need the CUPS tools, and a default queue
 * for those that print or expect a refusal.
 */
#include "BarcodeSymbol.h"
#include "Code128Reader.h"
#include "ScannerSession.h"
#include "ModalWatcher.h"
#include "PrintQueue.h"
#include "ProgramFixture.h"
#include "WidgetActions.h"
#include "WorkingModeSheet.h"
#include "wmode.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>


namespace {

// What the page must offer: each purpose with the decoder command its barcode carries.
const struct
{
    const char *caption;
    // Text, not a number: the leading zeros are part of the command and have to come back from the
    // bars.
    const char *command;
} ExpectedBarcodes[] = {
    {"Restore the factory default settings", "000B0"},
    {"USB keyboard (HID) interface", "000602"},
    {"USB virtual COM port interface", "000603"},
    {"RS232 interface at 9600 bit/s", "000601"},
};

// Compared with the label character for character, so a change to the wording on the page has to
// be made here too.
const char PageText[] =
    "SCAN the desired working mode, or \"Farctory Default\" to return to original FACTORY "
    "Setting. Use USB Virtual Com to set parameters to decoder. Please use the paper manual to "
    "select the working mode on VARNOX because being a LASER it can't read on the screen. ";

// Keeps the table's order. The result is compared as a list with what is decoded from a whole
// picture, so the table must follow the order in which the barcodes are found there.
QList<QByteArray> expectedCommands()
{
    QList<QByteArray> commands;
    for (const auto &row : ExpectedBarcodes)
        commands.append(row.command);
    return commands;
}

int submittedJobs()
{
    // Lists finished jobs as well as waiting ones, so a job that printed quickly still raises the
    // count. lpstat prints one line per job; skipping empty parts makes no output count as 0 and
    // keeps the last newline from adding one.
    const QString jobs = run(QStringLiteral("lpstat"),
                             {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
    return int(jobs.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

} // namespace

// QObject has to be the first base for moc. Qt Test runs init and cleanup around every test
// function and every data row, so no row inherits the port, boxes or pages of the one before. A
// slot ending in _data supplies the rows for the slot of the same name.
class TestWorkingMode : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void symbolsDecodeAtOneModulePerPixel();
    void pageShowsFourCaptionedBarcodes();
    void pageLayoutKeepsControlsApart();
    void barcodesStayExactAtPrinterScale();

    void pageQuitHandsPortOver();
    void leavingThePageHandsOver_data();
    void leavingThePageHandsOver();

    void printAnsweredNoSubmitsNothing();
    void printMakesOneReadablePage();
    void printRefusedByPrinterSaysWhy_data();
    void printRefusedByPrinterSaysWhy();
    void printWithoutDefaultPrinterSaysWhy();

private:
    // Opens the page, presses Print and answers Yes to its question and OK to the notice after.
    void printAndConfirm();
};

void TestWorkingMode::init()
{
    // Tests that need an open port call connectToScanner themselves.
    startProgram(Start::NotConnected);
}

void TestWorkingMode::cleanup()
{
    stopProgram();
}

void TestWorkingMode::printAndConfirm()
{
    wmode page(m_ric->session(), m_ric.get());
    page.show();
    // Both answers are queued before the click, because the boxes come up while the click is still
    // being handled. The page is gone when this returns, so callers check m_boxes and the queue,
    // not the page.
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    click(page, "Command1");
}

void TestWorkingMode::symbolsDecodeAtOneModulePerPixel()
{
    for (const QByteArray &command : expectedCommands()) {
        const BarcodeSymbol symbol = encodeCode128(command, SymbolPurpose::ReaderInitialisation);
        QVERIFY2(symbol.isValid(), qPrintable(symbol.error));
        // Ten white modules on either side give the quiet zone Code 128 asks for. Four rows are
        // enough, as the reader looks at row 2 only.
        QImage image(symbol.modules + 20, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawBarcode(painter, QRectF(10, 0, symbol.modules, 4), symbol);
        // Painting has to be finished before the pixels are read.
        painter.end();
        int left = 0, right = 0;
        bool readerInit = false;
        QCOMPARE(Code128Reader::decodeRow(image, 2, 1.0, &left, &right, &readerInit), command);
        QVERIFY(readerInit);
        QCOMPARE(left, 10);
        // The right edge is exclusive: bars starting at pixel 10 end at 10 plus the number of
        // modules, with one pixel for each.
        QCOMPARE(right - left, symbol.modules);
    }
}

// The page as the user sees it: every barcode reads back as its command under the right caption,
// with whole pixels per module and a clear margin around it.
void TestWorkingMode::pageShowsFourCaptionedBarcodes()
{
    wmode page(m_ric->session(), m_ric.get());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *sheet = page.findChild<WorkingModeSheet *>(QStringLiteral("Picture1"));
    QVERIFY(sheet);
    // Checked first because the loop below indexes both the entries and the expected table up to
    // 3.
    QCOMPARE(sheet->entries().size(), 4);

    const QImage shot = sheet->grab().toImage();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(sheet->entries().at(i).caption, QString::fromLatin1(ExpectedBarcodes[i].caption));
        const QRectF bars = sheet->barcodeRect(i);
        // A width that does not divide evenly shows here as a fraction: 2.5 pixels per module
        // passes the minimum of 2 but fails the comparison with its floor.
        const double module = bars.width() / sheet->entries().at(i).symbol.modules;
        QVERIFY2(module >= 2 && module == std::floor(module), "whole pixels per module");
        int left = 0, right = 0;
        bool readerInit = false;
        const int y = int(bars.center().y());
        QCOMPARE(Code128Reader::decodeRow(shot, y, module, &left, &right, &readerInit),
                 QByteArray(ExpectedBarcodes[i].command));
        // Configuration, never data: a product code reading 000602 changes nothing.
        QVERIFY(readerInit);
        // Ten modules on each side, so 20 pixels when a module is 2 pixels wide.
        QVERIFY2(left >= 10 * module && shot.width() - right >= 10 * module, "quiet zones");
        QVERIFY(bars.height() >= 60);
    }
    // Reading the whole picture also proves that nothing else in it decodes as a symbol and that
    // the barcodes come in the table's order.
    QCOMPARE(Code128Reader::decodeImage(shot), expectedCommands());
}

void TestWorkingMode::pageLayoutKeepsControlsApart()
{
    wmode page(m_ric->session(), m_ric.get());
    QCOMPARE(page.objectName(), QStringLiteral("wmode"));
    QCOMPARE(page.windowTitle(), QStringLiteral("Working mode selection page"));

    auto *label = page.findChild<QLabel *>(QStringLiteral("Label1"));
    auto *print = page.findChild<QPushButton *>(QStringLiteral("Command1"));
    auto *quit = page.findChild<QToolButton *>(QStringLiteral("Command3"));
    auto *sheet = page.findChild<WorkingModeSheet *>(QStringLiteral("Picture1"));
    // Stops the test here if a control was renamed or is missing; the lines below dereference all
    // four pointers.
    QVERIFY(label && print && quit && sheet);
    QCOMPARE(label->text(), QString::fromLatin1(PageText));
    QCOMPARE(label->text().size(), 258);
    QCOMPARE(print->text(), QStringLiteral("Print  Barcode"));
    QCOMPARE(quit->text(), QStringLiteral("Quit"));
    QCOMPARE(quit->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!quit->icon().isNull());

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // geometry() is relative to the parent widget, so comparing it with the page's own rectangle
    // holds only while the controls are direct children of the page.
    const QRect client = page.rect();
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(print),
                       static_cast<QWidget *>(quit), static_cast<QWidget *>(sheet)})
        QVERIFY2(client.contains(w->geometry()), qPrintable(w->objectName()));
    QVERIFY(!label->geometry().intersects(quit->geometry()));
    QVERIFY(!label->geometry().intersects(sheet->geometry()));
    QVERIFY(!quit->geometry().intersects(sheet->geometry()));
    // The print button sits on the picture, in the corner the barcodes leave empty.
    const QRect printOnSheet(sheet->mapFrom(&page, print->geometry().topLeft()), print->size());
    for (int i = 0; i < 4; ++i)
        QVERIFY(printOnSheet.top() > sheet->barcodeRect(i).bottom() + 16);
    // The whole text shows in its label.
    const QRect needed = label->fontMetrics().boundingRect(
        label->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
    // The height the text needs when wrapped at the label's width; a larger font or a narrower
    // label would cut off the last lines.
    QVERIFY2(needed.height() <= label->contentsRect().height(),
             qPrintable(QStringLiteral("text needs %1 px").arg(needed.height())));
}

// Drawn through a scaled painter, as on a printer, the bars stay exact and readable.
void TestWorkingMode::barcodesStayExactAtPrinterScale()
{
    WorkingModeSheet sheet;
    // The sheet is never shown, so no layout gives it a size; render() draws it at this one.
    sheet.resize(477, 605);
    // 6.25 times 0.79 is 4.9375, so the 477 by 605 sheet becomes 2355 by 2987 pixels and module
    // edges can fall between device pixels.
    const double scale = 600.0 / 96.0 * 0.79; // a page-fitting scale at 600 dpi, not whole
    QImage image((QSizeF(sheet.size()) * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    sheet.render(&painter);
    painter.end();
    QCOMPARE(Code128Reader::decodeImage(image), expectedCommands());
    // No grey edges: bars are drawn without smoothing.
    int grey = 0;
    const QRectF bars = sheet.barcodeRect(0);
    const int y = int(bars.center().y() * scale);
    // Two pixels beyond either end take in the outer edges of the first and last bar.
    for (int x = int(bars.left() * scale) - 2; x < int(bars.right() * scale) + 2; ++x) {
        const int g = qGray(image.pixel(x, y));
        // Adds 1 for a pixel that is neither near black nor near white; a smoothed edge would
        // leave such values.
        grey += g > 40 && g < 215;
    }
    QCOMPARE(grey, 0);
}

void TestWorkingMode::pageQuitHandsPortOver()
{
    connectToScanner();

    wmode page(m_ric->session(), m_ric.get());
    page.show();
    click(page, "Command3");
    QVERIFY(!page.isVisible());
    QVERIFY(!m_ric->session().isConnected());
    QVERIFY(m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"))->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());
    // Polled, as the other end may notice the closing a little later than the program.
    QTRY_VERIFY(!m_scanner->isOpenedByPeer());
    QVERIFY(m_boxes->seen().isEmpty());
}

// Crosses the state of the port with the way out of the page. The rows expect the same end state,
// so a page left without ever having connected must also enable and rebuild the list.
void TestWorkingMode::leavingThePageHandsOver_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("connected, Quit") << true << false;
    QTest::newRow("connected, close box at once") << true << true;
    QTest::newRow("not connected, Quit") << false << false;
    QTest::newRow("not connected, close box at once") << false << true;
}

// "Working mode setup" from the main window: the page opens modally, and however it is left the
// port ends closed, the indicator red and the list enabled and rebuilt after a second.
void TestWorkingMode::leavingThePageHandsOver()
{
    QFETCH(bool, connected);
    QFETCH(bool, byCloseBox);
    auto *list = m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"));
    if (connected) {
        connectToScanner();
        // The starting point for the check at the end: the list has to go from disabled to
        // enabled.
        QVERIFY(!list->isEnabled());
    }

    // A port that appears while the page is open shows in the rebuilt list.
    std::unique_ptr<VirtualPort> newcomer;
    // Declared outside the callback, like the new port, because both must outlive it: the port has
    // to exist when the list is rebuilt, and the timer is read after the click returns.
    QElapsedTimer sincePageClosed;
    bool pageWasModal = false;
    // Runs while the page is open, inside the click on Command87 below, so it must be set up
    // before that click. The timer starts just before the page is told to close.
    WhenModal<wmode> pageShown([&](wmode &page) {
        pageWasModal = page.isModal();
        newcomer = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV1"));
        sincePageClosed.start();
        if (byCloseBox)
            page.close();
        else
            click(page, "Command3");
    });
    click(*m_ric, "Command87");

    // Without this, a page that never opened could leave some of the checks below passing for
    // nothing.
    QVERIFY(pageShown.done());
    QVERIFY(pageWasModal);
    // elapsed() has no meaning on a timer that was never started.
    QVERIFY(sincePageClosed.isValid());
    QVERIFY2(sincePageClosed.elapsed() >= 1000, "the list is rebuilt after a second");
    // The page is destroyed, not just hidden, so opening it again and again does not pile up
    // children of the main window.
    QVERIFY(m_ric->findChildren<wmode *>().isEmpty());
    QVERIFY(!m_ric->session().isConnected());
    QVERIFY(list->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());
    QTRY_VERIFY(!m_scanner->isOpenedByPeer());
    QVERIFY(list->findText(QStringLiteral("ttyV1")) >= 0);
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestWorkingMode::printAnsweredNoSubmitsNothing()
{
    const int jobsBefore = submittedJobs();
    wmode page(m_ric->session(), m_ric.get());
    page.show();
    m_boxes->answer(QMessageBox::No);
    click(page, "Command1");
    // The question alone: after No there is no notice either.
    QCOMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen question = m_boxes->seen().first();
    QCOMPARE(question.title, QStringLiteral("WARNING !"));
    QCOMPARE(question.text,
             QStringLiteral("You can print these Barcode in case is hard to read on the screen !"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.icon, QMessageBox::NoIcon);
    QCOMPARE(submittedJobs(), jobsBefore);
    QVERIFY(page.isVisible());
}

// Through the real default queue (set up by the test command): one page comes out, and the four
// barcodes on it read back.
void TestWorkingMode::printMakesOneReadablePage()
{
    const QString printer = defaultPrinter();
    QVERIFY2(!printer.isEmpty(), "the test command sets up a default printer");
    const QStringList folders = pdfOutputFolders();
    // Whole seconds on some file systems; a file of an earlier run may be overwritten.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    wmode page(m_ric->session(), m_ric.get());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    m_boxes->answer(QMessageBox::Yes);
    click(page, "Command1");
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("You can print these Barcode in case is hard to read on the screen !")});

    QString pdf;
    // The macro evaluates its expression again on each poll, so the lambda called on the spot
    // searches the folders anew until a file turns up or 90 seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &file : pdfFilesIn(folders)) {
                const QFileInfo info(file);
                if (info.fileName().startsWith(QLatin1String("Working_mode_selection_page"))
                    && info.lastModified() >= started)
                    pdf = file;
            }
            return !pdf.isEmpty();
        }(),
        90000);
    // The PDF printer writes the file in one go, but give it a moment to finish.
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("pdfinfo"), {pdf}).contains(QLatin1String("Pages:")),
                             10000);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // The newline right after the 1 keeps a count such as 12 from matching.
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(info).hasMatch(),
             qPrintable(info));

    QTemporaryDir out;
    int exitCode = -1;
    // With -singlefile the picture is named page.png, without a page number. At 200 dpi an A4
    // sheet is about 1654 by 2339 pixels.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-gray"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), pdf, out.filePath(QStringLiteral("page"))},
        &exitCode);
    QCOMPARE(exitCode, 0);
    const QImage sheet(out.filePath(QStringLiteral("page.png")));
    QVERIFY(!sheet.isNull());
    // Two thresholds: below 128 counts as ink for the blank-page check, while anything below 250
    // widens the printed area, so pale parts of the page belong to its outline.
    qint64 dark = 0;
    QRect printed;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            const int grey = qGray(sheet.pixel(x, y));
            dark += grey < 128;
            if (grey < 250)
                printed |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(dark > qint64(sheet.width()) * sheet.height() / 100, "the page is not blank");
    // The whole page as large as the sheet allows, its proportions kept.
    QVERIFY2(printed.width() > sheet.width() * 0.85 || printed.height() > sheet.height() * 0.85,
             "scaled to fit the sheet");
    // The expected ratio is about 0.697, so anything from roughly 0.677 to 0.717 passes; a page
    // stretched to fill the sheet in both directions would miss it.
    QVERIFY(qAbs(double(printed.width()) / printed.height() - 488.0 / 700.0) < 0.02);
    QCOMPARE(Code128Reader::decodeImage(sheet), expectedCommands());
    // A failed check returns before this line, so the PDF of a failed run stays in the output
    // folder.
    QFile::remove(pdf);
}

void TestWorkingMode::printRefusedByPrinterSaysWhy_data()
{
    addQueueRefusalRows();
}

// The default queue does not take the job: the user is told that printing failed and why.
void TestWorkingMode::printRefusedByPrinterSaysWhy()
{
    QFETCH(QString, refuse);
    QFETCH(QString, restore);
    QFETCH(QString, reason);
    const QString printer = defaultPrinter();
    QVERIFY2(!printer.isEmpty(), "the test command sets up a default printer");
    int exitCode = -1;
    run(refuse, {printer}, &exitCode);
    QCOMPARE(exitCode, 0);
    // Runs on every way out from here, failed checks included; a queue left refusing jobs would
    // make the other printing tests fail.
    const auto putBack = qScopeGuard([&] { run(restore, {printer}); });
    const int jobsBefore = submittedJobs();

    printAndConfirm();

    // The question comes first and the notice second. The size is checked before at(1) is used.
    QCOMPARE(m_boxes->seen().size(), 2);
    const MessageBoxAnswerer::Seen notice = m_boxes->seen().at(1);
    QCOMPARE(notice.title, QStringLiteral("VARNOX"));
    QCOMPARE(notice.buttons, QMessageBox::Ok);
    // Both values go into one arg() call, so a percent sign followed by a digit in the printer's
    // name is not taken for a place marker.
    const QString expected = QStringLiteral("Printing failed: the printer %1 %2").arg(printer, reason);
    QVERIFY2(tellsRefusal(notice.text, expected), qPrintable(notice.text));
    QCOMPARE(submittedJobs(), jobsBefore);
}

// A user whose default names no printer has no default printer at all.
void TestWorkingMode::printWithoutDefaultPrinterSaysWhy()
{
    const QByteArray previous = qgetenv("LPDEST");
    // CUPS takes the user's default destination from LPDEST, so naming a queue that does not exist
    // hides the real default without touching the system's setup.
    qputenv("LPDEST", "no-such-printer");
    const auto restore = qScopeGuard([&] {
        // A null array means the variable was not set at all, unlike one set to an empty value;
        // each case is put back as it was.
        if (previous.isNull())
            qunsetenv("LPDEST");
        else
            qputenv("LPDEST", previous);
    });
    // Confirms that Qt sees no default printer either; otherwise the click below could send a real
    // job.
    QVERIFY(QPrinterInfo::defaultPrinter().isNull());
    const int jobsBefore = submittedJobs();

    printAndConfirm();

    QCOMPARE(m_boxes->texts(),
             (QStringList{QStringLiteral("You can print these Barcode in case is hard to read on the screen !"),
                          QStringLiteral("Printing failed: there is no default printer.")}));
    QCOMPARE(m_boxes->seen().at(1).title, QStringLiteral("VARNOX"));
    QCOMPARE(submittedJobs(), jobsBefore);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc code has to be included after it.
QTEST_MAIN(TestWorkingMode)
#include "tst_wmode.moc"
