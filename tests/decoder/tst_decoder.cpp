/*
 * These tests drive the DECODER SETTINGS window through its real widgets and check it against a
 * simulated serial port, so a click is judged by the bytes and open state the far side sees.
 * Before every test a command catalogue is written to a temporary working folder, because the
 * window reads it on opening. A typical test connects, opens the window, selects a row, queues
 * answers for the message boxes it expects, clicks, and then looks at the port, the main window's
 * colour and port list, and the boxes shown. Answers are queued before the click because a modal
 * box opens inside it.
 */
#include "Decoder.h"
#include "DecoderPacket.h"
#include "RIC.h"
#include "TypedCommand.h"
#include "UnreadBytes.h"

#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "PacketTrace.h"
#include "ProgramFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {


// Lets frames be written as readable groups: "02 0D" loses its blank, and "020D" becomes the two
// bytes 2 and 13.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Tests refer to these lines by grid row, counted from 0: row 1 is 000601, row 4 the empty line,
// row 6 " 003204 " and row 7 the command made of blanks only. The RS232 line is quoted and shows
// without its quotes. Inserting or moving a line shifts the rows that the tests name by number.
const char ExampleCatalogue[] = "Interface: USB virtual COM port (V COM);000603\r\n"
                                "\"Interface: RS232 (9600, 8N1);000601\"\r\n"
                                "Interface: USB keyboard (KW);000602\r\n"
                                "Factory defaults with USB keyboard (KW) interface;000B0\r\n"
                                "\r\n"
                                "Terminator: TAB;0212@<TAB>\r\n"
                                "Code 39: minimum length 4; 003204 \r\n"
                                "Blank command;   \r\n";

} // namespace

// Qt Test runs each private slot as a test, pairs it with the slot of the same name plus _data,
// and runs init() and cleanup() around every data row. Members used here but not declared, such as
// m_ric, m_scanner, m_boxes and m_systemPorts, come from ProgramFixture. QObject has to stay the
// first base class for moc.
class TestDecoder : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void gridLooksAsDesigned();
    void loadsTheCatalogueAndSelectsTheFirstRow();
    void gridGrowsToHoldEveryItem();
    void selectionCopiesTheRow();
    void typedCharacterShowsAnEmptyNotice();

    void sendsTheSelectedCommand_data();
    void sendsTheSelectedCommand();
    void noValidCommand_data();
    void noValidCommand();
    void tooLongCommandIsRefused();
    void closingIsRefusedDuringASend();
    void notConnected();
    void commandWindowsOpenWhenConnected();
    void noToAWarningSendsNothing_data();
    void noToAWarningSendsNothing();
    void interfaceCommandHandsTheLinkOver_data();
    void interfaceCommandHandsTheLinkOver();
    void reopenCommandReopensThePort_data();
    void reopenCommandReopensThePort();
    void reopeningAfterTheDeviceCameBack();
    void failedReopeningShowsComPortError();

    void decoderSettingNotConnected();
    void decoderSettingFlushesWaitsAndKeepsTheList();
    void decoderSettingRebuildsTheListAfterAHandOver();

private:
    void writeCatalogue(const QByteArray &bytes);
    Decoder &openDecoder();
    // Looks the grid up in the window that is open now, so openDecoder() must have run; a pointer
    // kept from before a second openDecoder() belongs to a destroyed window.
    QTableWidget *grid() { return m_decoder->findChild<QTableWidget *>(QStringLiteral("MSFlexGrid1")); }
    // The text of a grid cell; a cell without an item reads as "<none>".
    QString cell(int row, int column);
    QString labelText(const char *name);
    QToolButton *button(const char *name);
    void selectCommand(const QByteArray &command);
    // The example catalogue with one command written as entry (with blanks around it, say),
    // opened in the window with that row selected.
    void openWithEntry(const QByteArray &command, const QByteArray &entry);
    quint32 colour() { return m_ric->indicatorColour(); }
    QComboBox *combo() { return m_ric->findChild<QComboBox *>(QStringLiteral("Combo1")); }

    // Working folder of the test run, put back by cleanup() so that the change does not reach past
    // one test.
    QString m_previousDir;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<ModalWatcher> m_windows;
};

// The order matters: the old folder is noted before it is left, and startProgram() comes before
// m_data is used as the new working folder. The program starts unconnected; tests that need the
// link call connectToScanner() themselves.
void TestDecoder::init()
{
    // The catalogue is read from the working folder.
    m_previousDir = QDir::currentPath();
    startProgram(Start::NotConnected);
    QVERIFY(QDir::setCurrent(m_data->path()));
    writeCatalogue(ExampleCatalogue);
    m_windows = std::make_unique<ModalWatcher>(ModalWatcher::Unexpected::Close);
}

// The window is destroyed before m_ric, whose session it was given by openDecoder(). The working
// folder is restored before stopProgram(), so the process no longer stands in the data folder when
// the fixture is taken down.
void TestDecoder::cleanup()
{
    m_decoder.reset();
    m_ric.reset();
    m_windows.reset();
    QDir::setCurrent(m_previousDir);
    stopProgram();
}

// Replaces the whole catalogue. It has to be called before openDecoder(), since a window that is
// already open keeps the list it has read. The check macros return without a value on failure,
// which is why this helper returns void.
void TestDecoder::writeCatalogue(const QByteArray &bytes)
{
    QFile file(QDir(m_data->path()).filePath(QStringLiteral("varnoxcmd.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A second call builds the new window first and only then destroys the old one, because the
// assignment follows the construction. Pointers to the old window's widgets are invalid
// afterwards.
Decoder &TestDecoder::openDecoder()
{
    m_decoder = std::make_unique<Decoder>(m_ric->session(), m_ric.get());
    m_decoder->show();
    return *m_decoder;
}

QString TestDecoder::cell(int row, int column)
{
    const QTableWidgetItem *item = grid()->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// A missing label gives "<no Label1>" rather than an empty text, so a test that expects an empty
// label cannot pass because the label is not there.
QString TestDecoder::labelText(const char *name)
{
    auto *label = m_decoder->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Returns null when there is no such button; the callers use the result directly.
QToolButton *TestDecoder::button(const char *name)
{
    return m_decoder->findChild<QToolButton *>(QString::fromLatin1(name));
}

// Matches the text of the command column exactly, blanks included, so the entry of row 6 is found
// as " 003204 " and not as "003204". It then checks that the window reports the same bytes. A
// failed check here ends only this helper, though it marks the test as failed.
void TestDecoder::selectCommand(const QByteArray &command)
{
    for (int row = 0; row < grid()->rowCount(); ++row) {
        const QTableWidgetItem *item = grid()->item(row, 1);
        if (item && item->text() == QString::fromLatin1(command)) {
            grid()->setCurrentCell(row, 0);
            QCOMPARE(m_decoder->selectedCommand(), command);
            return;
        }
    }
    QFAIL(command.constData());
}

void TestDecoder::openWithEntry(const QByteArray &command, const QByteArray &entry)
{
    // The semicolon ties the match to the start of the command column, so a description holding
    // the same characters stays as it is. For command 000603 and entry " 000603 ", ";000603"
    // becomes "; 000603 ".
    writeCatalogue(QByteArray(ExampleCatalogue).replace(";" + command, ";" + entry));
    openDecoder();
    selectCommand(entry);
}

// The buttons start 134 pixels apart: 8, 142, 276 and so on up to 678. That leaves 117 pixels
// between Quit and the right edge of the 795 pixel window.
void TestDecoder::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::newRow("send") << "Command1" << "Set selected to Decoder" << 8;
    QTest::newRow("direct") << "Command4" << "Send direct command" << 142;
    QTest::newRow("prefix") << "Command2" << "Data Format Prefix / Suffix" << 276;
    QTest::newRow("cut") << "Command6" << "Data format Cut/Truncate" << 410;
    QTest::newRow("length") << "Command5" << "Set Min Length" << 544;
    QTest::newRow("quit") << "Command3" << "Quit" << 678;
}

void TestDecoder::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, left);
    openDecoder();
    QCOMPARE(m_decoder->objectName(), QStringLiteral("Decoder"));
    QCOMPARE(m_decoder->windowTitle(), QStringLiteral("DECODER SETTINGS"));
    QCOMPARE(m_decoder->size(), QSize(795, 470));
    QCOMPARE(m_decoder->palette().color(QPalette::Window), QColor(224, 224, 224));
    auto *b = m_decoder->findChild<QToolButton *>(name);
    QVERIFY(b);
    // Long captions are shown on two lines.
    QCOMPARE(b->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), caption);
    QCOMPARE(b->accessibleName(), caption);
    QCOMPARE(b->x(), left);
    QCOMPARE(b->height(), button("Command1")->height());
    QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!b->icon().isNull());
    // Quit is the one button expected to be narrower than the first; the heights are compared for
    // all of them.
    if (name == QLatin1String("Command3"))
        QVERIFY(b->width() < button("Command1")->width());
}

void TestDecoder::gridLooksAsDesigned()
{
    openDecoder();
    QTableWidget *g = grid();
    QVERIFY(g);
    QCOMPARE(g->columnCount(), 2);
    QCOMPARE(g->rowCount(), Decoder::GridRows);
    QCOMPARE(g->columnWidth(0), 200);
    QCOMPARE(g->columnWidth(1), 553);
    QVERIFY(!g->horizontalHeader()->isVisible());
    QVERIFY(!g->verticalHeader()->isVisible());
    QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(g->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(g->font().pointSizeF(), 8.25);
    QCOMPARE(g->palette().color(QPalette::Base), QColor(0, 0, 192));
    QCOMPARE(g->palette().color(QPalette::Text), QColor(Qt::white));
    // Both groups are checked so that the selected row looks the same when the window is not the
    // active one.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(g->palette().color(group, QPalette::Highlight), QColor(128, 255, 255));
        QCOMPARE(g->palette().color(group, QPalette::HighlightedText), QColor(Qt::black));
    }
    QVERIFY(g->item(0, 1));
    QCOMPARE(g->item(0, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));

    QCOMPARE(labelText("Label6"), QStringLiteral("Seetting list"));
    QCOMPARE(labelText("Label5"), QStringLiteral("Command list"));
    QCOMPARE(labelText("Label3"), QStringLiteral("Selected setting"));
    QCOMPARE(labelText("Label4"), QStringLiteral("Selected command"));
    // The timer is looked up in the session, not in the window. It must be idle until a reopen
    // command is sent; its 2500 ms are what reopenCommandReopensThePort() measures at the far
    // side.
    auto *timer = m_ric->session().findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 2500);
}

void TestDecoder::loadsTheCatalogueAndSelectsTheFirstRow()
{
    openDecoder();
    QCOMPARE(cell(0, 0), QStringLiteral("Interface: USB virtual COM port (V COM)"));
    QCOMPARE(cell(1, 0), QStringLiteral("Interface: RS232 (9600, 8N1)"));
    QCOMPARE(cell(5, 1), QStringLiteral("0212@<TAB>"));
    // The blank line is no entry but keeps its row.
    QCOMPARE(cell(4, 0), QStringLiteral("<none>"));
    QCOMPARE(cell(4, 1), QStringLiteral("<none>"));
    QCOMPARE(cell(6, 1), QStringLiteral(" 003204 "));
    QCOMPARE(cell(8, 0), QStringLiteral("<none>"));

    QCOMPARE(grid()->currentRow(), 0);
    QCOMPARE(grid()->currentColumn(), 0);
    QVERIFY(grid()->item(0, 0)->isSelected() && grid()->item(0, 1)->isSelected());
    QCOMPARE(labelText("Label1"), QStringLiteral("Interface: USB virtual COM port (V COM)"));
    QCOMPARE(labelText("Label2"), QStringLiteral("000603"));

    // Each opening reads the file again.
    writeCatalogue("Beep on;0001\n");
    // The shorter catalogue also shows that nothing of the first one is left: row 1 held the RS232
    // entry and now has no item.
    openDecoder();
    QCOMPARE(labelText("Label1"), QStringLiteral("Beep on"));
    QCOMPARE(grid()->rowCount(), Decoder::GridRows);
    QCOMPARE(cell(1, 0), QStringLiteral("<none>"));
}

// Writes 9100 entries and expects 9000 rows, so entries 9001 to 9100 get no row. Rows count from
// 0: row 299 holds setting 300, and the last row, 8999, holds setting 9000.
void TestDecoder::gridGrowsToHoldEveryItem()
{
    QByteArray file;
    for (int i = 1; i <= 9100; ++i)
        file += "Setting " + QByteArray::number(i) + ";C" + QByteArray::number(i) + "\r\n";
    writeCatalogue(file);
    openDecoder();
    QCOMPARE(grid()->rowCount(), 9000);
    QCOMPARE(cell(299, 0), QStringLiteral("Setting 300"));
    QCOMPARE(cell(300, 1), QStringLiteral("C301"));
    QCOMPARE(cell(8999, 0), QStringLiteral("Setting 9000"));
}

// The catalogue mixes filled rows, an empty one at row 2 and one with the byte E9. That byte must
// show as é, as in Latin-1, and come back from selectedCommand() as the same single byte; a UTF-8
// conversion would make it two.
void TestDecoder::selectionCopiesTheRow()
{
    writeCatalogue("Beep on;0001\nBeep off;0002\n\nCaf\xe9;00\xe9\n");
    openDecoder();
    QTableWidget *g = grid();

    // A click in the command column selects the whole row.
    const QRect cell = g->visualItemRect(g->item(1, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(g->currentRow(), 1);
    QVERIFY(g->item(1, 0)->isSelected() && g->item(1, 1)->isSelected());
    QVERIFY(!g->item(0, 0)->isSelected());
    QCOMPARE(labelText("Label1"), QStringLiteral("Beep off"));
    QCOMPARE(labelText("Label2"), QStringLiteral("0002"));

    // The keyboard moves the selection: an empty row empties both boxes.
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(labelText("Label1"), QString());
    QCOMPARE(labelText("Label2"), QString());
    QCOMPARE(m_decoder->selectedCommand(), QByteArray());

    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(labelText("Label1"), QStringLiteral("Caf\u00e9"));
    QCOMPARE(m_decoder->selectedCommand(), QByteArray("00\xe9"));

    // From row 3 two steps up pass the empty row 2 and end on row 1, so labels emptied on the way
    // must fill again.
    QTest::keyClick(g, Qt::Key_Up);
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(labelText("Label2"), QStringLiteral("0002"));
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestDecoder::typedCharacterShowsAnEmptyNotice()
{
    openDecoder();
    QTableWidget *g = grid();
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Down);
    m_boxes->answer(QMessageBox::Ok);
    // "I" would otherwise jump to the row of "Interface: ..." by keyboard search.
    QTest::keyClick(g, Qt::Key_I);
    // The box may appear after keyClick() has returned, so the test waits for it instead of
    // reading the list at once.
    QTRY_COMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen box = m_boxes->seen().first();
    QCOMPARE(box.text, QString());
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(g->currentRow(), 1);
    QCOMPARE(labelText("Label2"), QStringLiteral("000601"));
}

// The notations stand for single bytes: "0212@<TAB>" is ten characters in the catalogue but six
// bytes on the wire, the last being 09. In these frames the third byte is the text length plus one
// (07 for six bytes), short texts are filled with zeros to ten, and the last byte brings the sum
// of all bytes to a multiple of 256. A new row has to keep to this.
void TestDecoder::sendsTheSelectedCommand_data()
{
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("frame");
    const auto row = [](const char *name, const char *command, const char *frame) {
        QTest::newRow(name) << QByteArray("Setting;") + command << QByteArray(command) << hex(frame);
    };
    row("<TAB>", "0212@<TAB>", "02 02 07 82 30 32 31 32 40 09 00 00 00 00 03 62");
    row("[STX]", "0217@[STX]", "02 02 07 82 30 32 31 37 40 02 00 00 00 00 03 64");
    row("\\r", "0212@\\r", "02 02 07 82 30 32 31 32 40 0D 00 00 00 00 03 5E");
    row("\\r\\n", "0213@\\r\\n", "02 02 08 82 30 32 31 33 40 0D 0A 00 00 00 03 52");
    row("[ETX]", "0211@[ETX]", "02 02 07 82 30 32 31 31 40 03 00 00 00 00 03 69");
    row("notation with blanks around", "  0212@<TAB> ",
        "02 02 07 82 30 32 31 32 40 09 00 00 00 00 03 62");
    // The leading X keeps the notation from being replaced, so <TAB> goes out as five plain
    // characters. The text is then 11 bytes, more than the ten that fit a 16-byte frame, and the
    // frame grows to 11 + 6 = 17 bytes.
    row("notation inside a longer text", "X0212@<TAB>",
        "02 02 0C 82 58 30 32 31 32 40 3C 54 41 42 3E 03 BD");
    row("plain with blanks around", " 003204 ", "02 02 07 82 30 30 33 32 30 34 00 00 00 00 03 47");
}

void TestDecoder::sendsTheSelectedCommand()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, frame);
    writeCatalogue(catalogue);
    connectToScanner();
    openDecoder();
    QCOMPARE(m_decoder->selectedCommand(), command);

    QElapsedTimer clock;
    clock.start();
    button("Command1")->click();
    // The click returns only when the send is over. This clock grants no allowance, unlike the gap
    // check below, which forgives ArrivalJitterMs, so it is what shows that the pause has its full
    // length.
    QVERIFY(clock.elapsed() >= 200);
    const QByteArray preamble = hex("02 01 02 D0 07 08 AA 0A 0A 00 00 00 00 00 03 5B");
    // The frame follows the preamble after the pause, and nothing follows the frame.
    const QString wrong = checkReceivedPackets(*m_scanner, {preamble, frame}, 50);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // Comparing the joined bytes as well leaves no room for anything sent before, between or after
    // the two packets.
    QCOMPARE(m_scanner->received(), preamble + frame);
    QVERIFY(m_boxes->seen().isEmpty());
    QCOMPARE(colour(), RIC::ConnectedColour);
    QVERIFY(m_decoder->isVisible());
}

// Covers the ways to have nothing to send: no file, the empty catalogue line at row 4, a grid row
// far beyond the eight lines, and an entry whose command is only blanks.
void TestDecoder::noValidCommand_data()
{
    QTest::addColumn<bool>("catalogueExists");
    QTest::addColumn<int>("row");
    QTest::newRow("missing catalogue") << false << 0;
    QTest::newRow("empty row") << true << 4;
    QTest::newRow("row past the entries") << true << 200;
    QTest::newRow("blank command") << true << 7;
}

void TestDecoder::noValidCommand()
{
    QFETCH(bool, catalogueExists);
    QFETCH(int, row);
    // The relative name works because init() made the data folder the working folder. The file has
    // to go before openDecoder(), which reads it.
    if (!catalogueExists)
        QVERIFY(QFile::remove(QStringLiteral("varnoxcmd.txt")));
    connectToScanner();
    openDecoder();
    grid()->setCurrentCell(row, 0);
    if (!catalogueExists) {
        QCOMPARE(labelText("Label1"), QString());
        QCOMPARE(labelText("Label2"), QString());
    }

    m_boxes->answer(QMessageBox::Ok);
    button("Command1")->click();
    QCOMPARE(m_boxes->seen().size(), 1);
    QCOMPARE(m_boxes->seen().first().text, QStringLiteral("Select a valid command"));
    QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
    QCOMPARE(m_boxes->seen().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A box alone does not prove that nothing was sent, so the far side is watched for another 300
    // ms.
    QVERIFY(nothingHappensWithin(300, [&] { return !m_scanner->received().isEmpty(); }));
}

// Uses a command one character over the limit, the shortest that must be refused. The message is
// built from the actual length, and neither the preamble nor the link's state may change: nothing
// arrives and the colour stays as connected.
void TestDecoder::tooLongCommandIsRefused()
{
    writeCatalogue("Too long;" + QByteArray(MaxDecoderCommandLength + 1, '1') + "\n");
    connectToScanner();
    openDecoder();
    m_boxes->answer(QMessageBox::Ok);
    button("Command1")->click();
    QCOMPARE(m_boxes->texts(), QStringList{tooLongCommandMessage(MaxDecoderCommandLength + 1)});
    QVERIFY(nothingHappensWithin(300, [&] { return !m_scanner->received().isEmpty(); }));
    QCOMPARE(colour(), RIC::ConnectedColour);
}

// The single shot fires 50 ms into the send, while the click on Command1 has not yet returned,
// which works because the send keeps handling events. The flag starts as false, so the test also
// fails if the timer never ran during the send.
void TestDecoder::closingIsRefusedDuringASend()
{
    connectToScanner();
    openDecoder();
    selectCommand(" 003204 ");
    bool visibleAfterQuit = false;
    QTimer::singleShot(50, this, [this, &visibleAfterQuit] {
        button("Command3")->click();
        visibleAfterQuit = m_decoder->isVisible();
    });
    button("Command1")->click();
    QVERIFY(visibleAfterQuit);
    // 32 bytes are one full send of a short command: the 16-byte preamble and a 16-byte frame.
    QVERIFY(m_scanner->waitForBytes(32));
    QVERIFY(m_decoder->isVisible());
    button("Command3")->click();
    QVERIFY(!m_decoder->isVisible());
}

// Four of the buttons need a connection and must do nothing without one, not even show a box.
// Command4 is different: it opens its window all the same.
void TestDecoder::notConnected()
{
    openDecoder();
    QCOMPARE(colour(), RIC::NotConnectedColour);
    for (const char *name : {"Command1", "Command2", "Command6", "Command5"})
        button(name)->click();
    QVERIFY(nothingHappensWithin(300, [&] {
        return !m_boxes->seen().isEmpty() || m_windows->openedCount() > 0;
    }));
    QVERIFY(m_decoder->isVisible());

    button("Command4")->click();
    QCOMPARE(m_windows->opened(), QStringList{"direct"});
}

void TestDecoder::commandWindowsOpenWhenConnected()
{
    connectToScanner();
    openDecoder();
    for (const char *name : {"Command5", "Command6", "Command2", "Command4"})
        button(name)->click();
    // The names stand in the order of the clicks, which shows that each button opens its own
    // window.
    QCOMPARE(m_windows->opened(), (QStringList{"LENA", "cut", "PREFSUFF", "direct"}));
    QVERIFY(m_decoder->isVisible());
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestDecoder::noToAWarningSendsNothing_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("warning");
    const QString rs232 = QStringLiteral(
        "This command reset to RS232 Interface, so after that you will need to change interface to "
        "V COM, disconnect and connect again, to continue configuring by this utility !");
    QTest::newRow("000B0") << QByteArray("000B0")
                           << "This command reset to DEFAULT and KW Interface, so after that you "
                              "will need to change interface to V COM, disconnect and connect "
                              "again, to continue configuring by this utility !";
    QTest::newRow("000602") << QByteArray("000602")
                            << "This command reset to KW Interface, so after that you will need to "
                               "change interface to V COM, disconnect and connect again, to "
                               "continue configuring by this utility !";
    QTest::newRow("000601") << QByteArray("000601")
                            << "This command reset to RS232 Interface, so after that you will need "
                               "to change interface to V COM, disconnect and connect again, to "
                               "continue configuring by this utility !";
    // Blanks around a catalogue entry do not make it an ordinary command.
    QTest::newRow("000601 with a blank after") << QByteArray("000601 ") << rs232;
}

// After No the program must be as it was before the click: port still open, colour unchanged, port
// list still locked and the window still showing.
void TestDecoder::noToAWarningSendsNothing()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, warning);
    connectToScanner();
    openWithEntry(command.trimmed(), command);

    m_boxes->answer(QMessageBox::No);
    button("Command1")->click();
    QCOMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen box = m_boxes->seen().first();
    QCOMPARE(box.title, QStringLiteral("WARNING !"));
    QCOMPARE(box.text, warning + QStringLiteral("\r\n\r\nContinue with this command ?"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.icon, QMessageBox::NoIcon);

    QVERIFY(nothingHappensWithin(300, [&] { return !m_scanner->received().isEmpty(); }));
    QVERIFY(m_scanner->isOpenedByPeer());
    QCOMPARE(colour(), RIC::ConnectedColour);
    QVERIFY(!combo()->isEnabled());
    QVERIFY(m_decoder->isVisible());
}

void TestDecoder::interfaceCommandHandsTheLinkOver_data()
{
    QTest::addColumn<QByteArray>("command"); // the catalogue entry, blanks and all
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("000601") << QByteArray("000601")
                            << hex("02 02 07 82 30 30 30 36 30 31 00 00 00 00 03 49");
    QTest::newRow("000602") << QByteArray("000602")
                            << hex("02 02 07 82 30 30 30 36 30 32 00 00 00 00 03 48");
    // This command has five characters, so its third byte is 06 and one more zero fills the text.
    QTest::newRow("000B0") << QByteArray("000B0")
                           << hex("02 02 06 82 30 30 30 42 30 00 00 00 00 00 03 6F");
    QTest::newRow("000601 with a blank after")
        << QByteArray("000601 ") << hex("02 02 07 82 30 30 30 36 30 31 00 00 00 00 03 49");
    QTest::newRow("000B0 with blanks around")
        << QByteArray("  000B0 ") << hex("02 02 06 82 30 30 30 42 30 00 00 00 00 00 03 6F");
}

// After Yes the command is sent and the link given up for good: the window closes by itself, the
// port closes and the port list is unlocked for a new choice. The reopen command differs in that
// it keeps the list locked and the window open.
void TestDecoder::interfaceCommandHandsTheLinkOver()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, frame);
    connectToScanner();
    openWithEntry(command.trimmed(), command);

    m_boxes->answer(QMessageBox::Yes);
    button("Command1")->click();
    QCOMPARE(m_boxes->seen().size(), 1);
    QVERIFY(m_scanner->waitForBytes(32));
    // The first 16 bytes are the preamble; the rest must be this one frame.
    QCOMPARE(m_scanner->received().mid(16), frame);
    QVERIFY(!m_decoder->isVisible());
    QCOMPARE(colour(), RIC::NotConnectedColour);
    QVERIFY(combo()->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());
    // The far side may notice the closing a little later than the program's own link, hence the
    // wait.
    QTRY_VERIFY(!m_scanner->isOpenedByPeer());
}

// Samples whether the far side sees the port open, with the time of each change.
struct OpenTrace
{
    // The first entry is the state at construction; later ones are added only when the state
    // differs from the last. A port that is closed once and reopened gives three entries: open,
    // closed, open.
    QList<QPair<qint64, bool>> changes;
    QTimer timer;

    // The port is held by reference and must outlive the trace. Sampling every 5 ms needs a
    // running event loop, and a change undone between two samples is not recorded.
    explicit OpenTrace(const VirtualPort &port)
    {
        changes.append({VirtualPort::elapsedMs(), port.isOpenedByPeer()});
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, &port] {
            const bool open = port.isOpenedByPeer();
            if (open != changes.last().second)
                changes.append({VirtualPort::elapsedMs(), open});
        });
        timer.start();
    }
};

void TestDecoder::reopenCommandReopensThePort_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("000603") << QByteArray("000603");
    QTest::newRow("000603 with blanks around") << QByteArray(" 000603 ");
}

void TestDecoder::reopenCommandReopensThePort()
{
    QFETCH(QByteArray, entry);
    connectToScanner();
    openWithEntry("000603", entry);
    OpenTrace trace(*m_scanner);
    QToolButton *quit = button("Command3");

    button("Command1")->click();
    // Taken after the click, so the delay is counted from the end of the send and not from its
    // start.
    const qint64 sent = VirtualPort::elapsedMs();
    QVERIFY(m_scanner->waitForBytes(32));
    QCOMPARE(m_scanner->received().mid(16), hex("02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 47"));
    QCOMPARE(colour(), RIC::NotConnectedColour);
    QVERIFY(!quit->isEnabled());
    // The colour already says not connected, but the port list stays locked, because the program
    // itself is going to reopen the port.
    QVERIFY(!combo()->isEnabled());
    QVERIFY(m_ric->session().findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());

    // Meanwhile the window cannot be closed, and guarded buttons do nothing.
    QTest::keyClick(m_decoder.get(), Qt::Key_Escape);
    m_decoder->close();
    QVERIFY(m_decoder->isVisible());
    button("Command5")->click();
    QCOMPARE(m_windows->opened(), QStringList());

    QTRY_COMPARE_WITH_TIMEOUT(trace.changes.size(), 3, 5000);
    QCOMPARE(trace.changes[1].second, false);
    QCOMPARE(trace.changes[2].second, true);
    const qint64 closedAfter = trace.changes[1].first - sent;
    // The timer runs 2500 ms. The lower bound gives 50 ms for imprecise timers and sampling, the
    // upper one a second for a slow machine.
    QVERIFY2(closedAfter >= 2450 && closedAfter < 3500, qPrintable(QString::number(closedAfter)));
    // The port has to stay closed for a while between the two steps; an immediate reopening would
    // fail here.
    QVERIFY(trace.changes[2].first - trace.changes[1].first >= 80);
    QTRY_VERIFY(quit->isEnabled());
    QCOMPARE(colour(), RIC::ConnectedColour);
    QVERIFY(!combo()->isEnabled());
    QVERIFY(m_boxes->seen().isEmpty());

    // The reopened port works, and the window closes again.
    selectCommand(" 003204 ");
    // Without this the 32 bytes of the first send would satisfy the wait below at once, whether or
    // not the reopened port works.
    m_scanner->clearReceived();
    button("Command1")->click();
    QVERIFY(m_scanner->waitForBytes(32));
    quit->click();
    QVERIFY(!m_decoder->isVisible());
}

void TestDecoder::reopeningAfterTheDeviceCameBack()
{
    connectToScanner();
    openDecoder();
    selectCommand("000603");
    button("Command1")->click();

    // The scanner drops off the line and comes back under the same name before the timer fires.
    m_scanner->hangUp();
    // The unlocked port list shows that the program has noticed the loss; only then may the
    // scanner come back, or the test would not cover this path.
    QTRY_VERIFY(combo()->isEnabled());
    // The old port has to be gone before the new one is made: a plain assignment would build the
    // second while the first still held the same name.
    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QTRY_VERIFY_WITH_TIMEOUT(button("Command3")->isEnabled(), 5000);
    QCOMPARE(colour(), RIC::ConnectedColour);
    QVERIFY(!combo()->isEnabled());
    QVERIFY(m_scanner->isOpenedByPeer());
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestDecoder::failedReopeningShowsComPortError()
{
    connectToScanner();
    openDecoder();
    selectCommand("000603");
    QElapsedTimer sinceSent;
    sinceSent.start();
    button("Command1")->click();
    // The name now leads to something that is there but is no serial port, so the reopening
    // fails at once instead of waiting for the scanner.
    m_scanner->removeLink();
    QFile notAPort(QDir(m_dev->path()).filePath(QStringLiteral("plain-file")));
    QVERIFY(notAPort.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(notAPort.fileName(), m_scanner->linkPath()));
    // Replacing the name does not count as losing the scanner, so the port list must stay locked
    // until the reopening is tried.
    QVERIFY(nothingHappensWithin(500, [&] { return combo()->isEnabled(); }));

    m_boxes->answer(QMessageBox::Ok);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen().size(), 1, 5000);
    // The bound is the reopening delay plus 1.5 seconds, which tells an immediate failure from one
    // that comes after waiting for the scanner.
    QVERIFY2(sinceSent.elapsed() < ScannerSession::ReopenDelayMs + 1500,
             qPrintable(QString::number(sinceSent.elapsed())));
    QCOMPARE(m_boxes->seen().first().text, QStringLiteral("Com Port Error"));
    QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
    QVERIFY2(m_boxes->seen().first().informativeText.contains(QStringLiteral("is not a serial port")),
             qPrintable(m_boxes->seen().first().informativeText));
    QCOMPARE(colour(), RIC::NotConnectedColour);
    QVERIFY(combo()->isEnabled());
    QVERIFY(button("Command3")->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());

    // The user can leave the window and connect again once the scanner is back.
    button("Command3")->click();
    QVERIFY(!m_decoder->isVisible());
    // The name still leads to the plain file and has to be removed before a new port can take it.
    QVERIFY(QFile::remove(m_scanner->linkPath()));
    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    connectToScanner();
}

// Two boxes come one after the other, so two answers are queued. The reminder about the mode is
// shown even without a connection, and the window must not open.
void TestDecoder::decoderSettingNotConnected()
{
    m_boxes->answer(QMessageBox::Ok);
    m_boxes->answer(QMessageBox::Ok);
    m_ric->findChild<QToolButton *>(QStringLiteral("Command88"))->click();
    QCOMPARE(m_boxes->texts(), (QStringList{"Be sure that scanner is set in VCOM or RS232 mode",
                                            "Connect Com port first"}));
    QCOMPARE(m_boxes->seen().last().title, QStringLiteral("VARNOX"));
    QCOMPARE(m_windows->opened(), QStringList());
}

void TestDecoder::decoderSettingFlushesWaitsAndKeepsTheList()
{
    connectToScanner();
    SerialLink &comm1 = m_ric->session().link();
    QVERIFY(m_scanner->send("stale"));
    // The five bytes of "stale" must be waiting in the link before the button is clicked;
    // otherwise an empty buffer later would prove nothing.
    QTRY_COMPARE(unreadBytes(comm1), 5);

    // Stays -1 if the window never opens, so the comparison with 0 below cannot pass by accident.
    qint64 waitingWhenOpened = -1;
    QElapsedTimer sinceClosed;
    m_windows->onNext([&](QWidget &window) {
        waitingWhenOpened = unreadBytes(comm1);
        QCOMPARE(window.windowTitle(), QStringLiteral("DECODER SETTINGS"));
        // Arrives while the window is open; a port list change must not be picked up.
        m_systemPorts = {QStringLiteral("ttyS7")};
        QVERIFY(m_scanner->send("late"));
        QTRY_COMPARE(unreadBytes(comm1), 4);
        // Started just before Quit, so the elapsed time covers only the wait after the window has
        // closed. "late" arrived while it was open and must have been dropped too when the click
        // on Command88 returns.
        sinceClosed.start();
        window.findChild<QToolButton *>(QStringLiteral("Command3"))->click();
    });
    m_boxes->answer(QMessageBox::Ok);
    m_ric->findChild<QToolButton *>(QStringLiteral("Command88"))->click();

    QCOMPARE(m_windows->opened(), QStringList{"Decoder"});
    QVERIFY2(sinceClosed.elapsed() >= 1000, qPrintable(QString::number(sinceClosed.elapsed())));
    QCOMPARE(waitingWhenOpened, 0);
    QCOMPARE(unreadBytes(comm1), 0);
    QCOMPARE(m_boxes->texts(), QStringList{"Be sure that scanner is set in VCOM or RS232 mode"});
    QCOMPARE(colour(), RIC::ConnectedColour);
    // The link was never given up, so the list keeps its single entry although the system now
    // reports ttyS7.
    QCOMPARE(combo()->count(), 1);
    QCOMPARE(combo()->itemText(0), QStringLiteral("ttyV0"));
}

void TestDecoder::decoderSettingRebuildsTheListAfterAHandOver()
{
    connectToScanner();
    m_windows->onNext([&](QWidget &window) {
        auto *grid = window.findChild<QTableWidget *>(QStringLiteral("MSFlexGrid1"));
        grid->setCurrentCell(1, 0); // 000601
        m_systemPorts = {QStringLiteral("ttyS7")};
        // Queued while the window is open, behind the Ok already given for the reminder, so the
        // answers match the order of the boxes: first the reminder, then the warning.
        m_boxes->answer(QMessageBox::Yes);
        window.findChild<QToolButton *>(QStringLiteral("Command1"))->click();
    });
    m_boxes->answer(QMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();
    m_ric->findChild<QToolButton *>(QStringLiteral("Command88"))->click();

    QVERIFY(clock.elapsed() >= 1200);
    QCOMPARE(m_boxes->seen().size(), 2);
    QCOMPARE(colour(), RIC::NotConnectedColour);
    QVERIFY(combo()->isEnabled());
    // The rebuilt list holds the newly reported ttyS7 and also ttyV0, the port that was in use.
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->itemText(0), QStringLiteral("ttyS7"));
    // The port that was connected stays chosen, not the first one listed.
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    QVERIFY(!m_scanner->isOpenedByPeer());
}

// The test class is declared in a .cpp file, so the moc output has to be included here for its
// slots to be found and the program to link.
QTEST_MAIN(TestDecoder)
#include "tst_decoder.moc"
