/*
 * Drives the scan data window through its widgets in serial and keyboard mode, and checks its
 * list, its questions, DATA.TXT and the bytes left in the port. Serial tests send bytes through
 * m_scanner and wait for them to reach the list, while keyboard tests send key events. Message
 * boxes are modal, so a test queues its answers in m_boxes before the click that raises them and
 * compares the texts seen afterwards. A test either owns the window through openWindow(), or
 * installs a handler with whenOpened() and then clicks a button of m_ric, where the handler has to
 * close the window. init() and cleanup() start and stop the program around each run, data rows
 * included.
 */
#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "PortEnumerator.h"
#include "ProgramFixture.h"
#include "RIC.h"
#include "ReceiverStart.h"
#include "RX.h"
#include "ScanCodes.h"
#include "SerialLink.h"
#include "VirtualPort.h"
#include "WidgetActions.h"
#include "UnreadBytes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>

// Lets the mode travel through QVariant, which addColumn<RX::Mode>() and QFETCH need for the
// data-driven tests.
Q_DECLARE_METATYPE(RX::Mode)

namespace {

// These texts are compared whole with what the message boxes show, so a changed blank or letter in
// the program's wording fails the tests.
const QString ComReminder = QStringLiteral("Be sure that scanner is set in VCOM or RS232 mode");
const QString KeyboardReminder = QStringLiteral("Be sure that scanner is set in USB HID-KBW mode");
const QString AppendQuestion = QStringLiteral("Append to file DATA.TXT file ?");
const QString DeleteQuestion = QStringLiteral("Delete file DATA.TXT file ?");
const QString LoseOneQuestion =
    QStringLiteral("The list holds 1 code that is not in DATA.TXT. Close and lose it ?");
// Expected text of the close question: 1 gives the singular sentence, another number the plural
// one, so 3 gives "The list holds 3 codes that are not in DATA.TXT. Close and lose them ?". Tests
// that expect no question compare with an empty list instead of calling this with 0.
QString loseQuestion(int codes)
{
    return codes == 1 ? LoseOneQuestion
                      : QStringLiteral("The list holds %1 codes that are not in DATA.TXT. Close and "
                                       "lose them ?").arg(codes);
}

// Closes the window as a user does: its Quit button, or the close box (a close request from the
// window system).
void closeAsUser(QWidget &window, const QString &how)
{
    // Data rows pass "quit" or "close box"; a value other than "quit" takes the close box path.
    if (how == "quit") {
        click(window, "Command3");
    } else {
        // The event goes to the native window, as a request from the window system does, and not
        // through QWidget::close(). The difference matters: programClosesWithoutAsking() expects a
        // plain close() to raise no question. The window must have been shown before, or
        // windowHandle() is null.
        QCloseEvent request;
        QApplication::sendEvent(window.windowHandle(), &request);
    }
}

// Text1: the received list in serial mode, the text box the scanner types into in keyboard mode.
QAbstractItemView *serialList(RX &rx)
{
    // Both modes name the widget Text1 and differ in its class, so the typed lookup gives null in
    // keyboard mode. shownText() relies on that to tell the modes apart.
    return rx.findChild<QAbstractItemView *>(QStringLiteral("Text1"));
}

QPlainTextEdit *typedList(RX &rx)
{
    // Null in serial mode, where Text1 is an item view and not a text edit.
    return rx.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
}

QString shownText(RX &rx)
{
    // Serial rows get a line feed each, so rows "123" and "456" read "123\n456\n" and an empty
    // list reads "". Keyboard text is returned as it stands and ends in a line feed only if Enter
    // was typed last.
    if (serialList(rx)) {
        QString text;
        for (const QString &row : shownRows(rx, "Text1"))
            text += row + QLatin1Char('\n');
        return text;
    }
    return typedList(rx)->toPlainText();
}

// Whether keys typed into Text1 leave its text as it was.
bool ignoresTyping(RX &rx)
{
    // Sends a digit and then Enter, so both a changed row and an added row would show up in the
    // comparison. In a list that does accept typing, the "9" and the line break stay behind.
    QWidget *text1 = rx.findChild<QWidget *>(QStringLiteral("Text1"));
    const QString before = shownText(rx);
    QTest::keyClicks(text1, "9");
    QTest::keyClick(text1, Qt::Key_Return);
    return shownText(rx) == before;
}

} // namespace

// QTest runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name. QObject has to stay the first base class, as moc
// requires. m_ric, m_data, m_boxes and m_scanner come from ProgramFixture.
class TestScanWindow : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serialEntriesFromThePort_data();
    void serialEntriesFromThePort();
    void serialListTakesTheTextBoxPlace();
    void codesWrittenTogetherAreShownTogether();
    void receiverStartsAfterTimer1();
    void nothingAddedOnceClosing_data();
    void nothingAddedOnceClosing();
    void keyboardModeTypesAndDiscardsPortInput();
    void keyboardModeKeepsEveryScannedKey_data();
    void keyboardModeKeepsEveryScannedKey();
    void keyboardModeButtonsByCtrlTabAndCtrlReturn();
    void keyboardModeQuestionKeepsScannedKeys_data();
    void keyboardModeQuestionKeepsScannedKeys();
    void clearList();

    void appendSerialEntryTwice();
    void lineNoiseIsShownCutAndSavedWhole();
    void appendTypedList_data();
    void appendTypedList();
    void appendEmptyListLeavesFileAlone();
    void appendAnsweredNoWritesNothing();
    void appendToUnwritableFolderSaysWhy();
    void deleteAsksFirst();
    void deleteFailureSaysWhy();
    void appendRefusesCharactersOutsideLatin1();
    void closingAsksBeforeCodesAreLost_data();
    void closingAsksBeforeCodesAreLost();
    void closingAsksOnlyAboutCodesNotInTheFile_data();
    void closingAsksOnlyAboutCodesNotInTheFile();
    void programClosesWithoutAsking();

    void rxDataComRefusedWhenNotConnected();
    void rxDataComFlushesAroundSerialWindow();
    void rxDataKeyboardOpensWithoutConnection();
    void reopeningShowsAnEmptyList();

private:
    // An empty folder stands for the test's own data folder. The caller owns the window, so it is
    // destroyed when the test function returns, before cleanup() stops the program it was built
    // on.
    std::unique_ptr<RX> openWindow(RX::Mode mode, const QString &folder = {});
    // Runs action on the scan data window once it is the active modal window; it must close it.
    void whenOpened(std::function<void(RX &)> action);

    // Made anew for each run, because its handlers may hold references to local variables of the
    // test that installed them.
    std::unique_ptr<ModalWatcher> m_windows;
};

void TestScanWindow::init()
{
    // Each run begins without a connection; tests that need the port call connectToScanner()
    // themselves.
    startProgram(Start::NotConnected);
    m_windows = std::make_unique<ModalWatcher>();
}

void TestScanWindow::cleanup()
{
    // The watcher goes first, so that no handler is left waiting while the program shuts down.
    m_windows.reset();
    stopProgram();
}

std::unique_ptr<RX> TestScanWindow::openWindow(RX::Mode mode, const QString &folder)
{
    auto rx = std::make_unique<RX>(m_ric->session(), mode,
                                   folder.isEmpty() ? m_data->path() : folder, m_ric.get());
    rx->show();
    return rx;
}

void TestScanWindow::whenOpened(std::function<void(RX &)> action)
{
    m_windows->onEach<RX>(std::move(action));
}

void TestScanWindow::serialEntriesFromThePort_data()
{
    QTest::addColumn<QList<QByteArray>>("writes"); // each taken by the window before the next
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("shown");

    QTest::newRow("code with CR LF") << QList<QByteArray>{"123\r\n"} << QByteArray("123\r\n")
                                     << QStringLiteral("123\n");
    QTest::newRow("two codes in one write")
        << QList<QByteArray>{"123\r\n456\r\n"} << QByteArray("123\r\n456\r\n")
        << QStringLiteral("123\n456\n");
    // The CR ends the code in one read and the LF comes in the next. The LF must complete the same
    // entry and not start an empty one: three writes give two entries, "123" and "4".
    QTest::newRow("line feed arriving alone after the CR")
        << QList<QByteArray>{"123\r", "\n", "4\r\n"} << QByteArray("123\r\n4\r\n")
        << QStringLiteral("123\n4\n");
    // The byte E9 is é in Latin-1 and must show as U+00E9, while the stored entry keeps the raw
    // byte. The hex escape ends before "t", which is not a hex digit.
    QTest::newRow("8-bit code") << QList<QByteArray>{"\xe9t\xe9\r\n"} << QByteArray("\xe9t\xe9\r\n")
                                << QStringLiteral("\u00e9t\u00e9\n");
}

void TestScanWindow::serialEntriesFromThePort()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QByteArray, entries);
    QFETCH(QString, shown);
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial);
    // Bytes sent before the receiver runs would pile up in the port and be read together, which
    // would undo the split that some rows test.
    QVERIFY(waitForReceiverStart(*rx));
    for (const QByteArray &bytes : writes) {
        // A new spy for each write, so that a non-empty spy means this write has arrived and not
        // an earlier one.
        QSignalSpy arrived(&m_ric->session().link(), &SerialLink::readyRead);
        QVERIFY(m_scanner->send(bytes));
        QTRY_VERIFY(!arrived.isEmpty());
        // Nothing unread means the window took this piece before the next is sent, so "123\r" and
        // "\n" really reach it as two reads.
        QCOMPARE(unreadBytes(m_ric->session().link()), 0);
    }
    QTRY_COMPARE(rx->listBytes().value_or("<none>").toHex(' '), entries.toHex(' '));
    QTRY_COMPARE(shownText(*rx), shown);
    // Each expected entry ends in one LF, so counting them gives the number of entries:
    // "123\r\n456\r\n" gives 2.
    QCOMPARE(rx->entryCount(), int(entries.count('\n')));
    QVERIFY(ignoresTyping(*rx));
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestScanWindow::serialListTakesTheTextBoxPlace()
{
    connectToScanner();
    // One window of each mode is open at the same time, so that the serial list can be compared
    // directly with the text box it stands in for.
    auto serial = openWindow(RX::Mode::Serial);
    auto keyboard = openWindow(RX::Mode::Keyboard);
    QAbstractItemView *list = serialList(*serial);
    QVERIFY(list);
    QVERIFY(!typedList(*serial));
    QPlainTextEdit *box = typedList(*keyboard);
    QCOMPARE(list->geometry(), box->geometry());
    QCOMPARE(list->accessibleName(), box->accessibleName());
    QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Focused at opening, then the buttons in the form's order.
    QApplication::setActiveWindow(serial.get());
    QCOMPARE(serial->focusWidget(), list);
    QStringList order;
    // The focus chain is a ring. With fewer than five tab stops the walk would come round to the
    // list again, and the repeated "Text1" would fail the comparison below. Widgets that Tab skips
    // are left out of the order.
    for (QWidget *next = list; order.size() < 5; next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus)
            order << next->objectName();
    }
    QCOMPARE(order, (QStringList{"Text1", "Command1", "Command2", "clear", "Command3"}));
}

void TestScanWindow::codesWrittenTogetherAreShownTogether()
{
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial);
    QVERIFY(waitForReceiverStart(*rx));
    // The spy is set before the codes are sent, so it sees the insertion itself and not just the
    // final rows.
    QSignalSpy inserted(serialList(*rx)->model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(m_scanner->send("1\r\n2\r\n3\r\n"));
    QTRY_COMPARE(shownRows(*rx, "Text1"), (QStringList{"1", "2", "3"}));
    // rowsInserted carries the parent, the first row and the last row. Three codes in one write
    // must arrive as a single insertion of rows 0 to 2, not as three insertions.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
}

void TestScanWindow::receiverStartsAfterTimer1()
{
    connectToScanner();
    // The clock starts before the window is built, so the measured time includes the whole start
    // delay and cannot come out short because of a slow opening.
    QElapsedTimer sinceOpening;
    sinceOpening.start();
    auto rx = openWindow(RX::Mode::Serial);
    auto *timer1 = rx->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer1 && timer1->isSingleShot() && timer1->isActive());
    // Sent while Timer1 is still running: the code has to wait in the port and may enter the list
    // only once the delay is over.
    QVERIFY(m_scanner->send("1\r\n"));
    QTRY_COMPARE(rx->entryCount(), 1);
    QVERIFY2(sinceOpening.elapsed() >= RX::StartDelayMs, qPrintable(QString::number(sinceOpening.elapsed())));
    QVERIFY(!timer1->isActive());
}

void TestScanWindow::nothingAddedOnceClosing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("beforeStart"); // closed before Timer1 fired
    QTest::newRow("Quit") << "quit" << false;
    QTest::newRow("close box") << "close box" << false;
    QTest::newRow("Quit before the receiver starts") << "quit" << true;
}

void TestScanWindow::nothingAddedOnceClosing()
{
    QFETCH(QString, how);
    QFETCH(bool, beforeStart);
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial);
    // What the list must still hold after closing: one entry if a code was received first, nothing
    // if the window is closed before the receiver started.
    QByteArray expected;
    if (!beforeStart) {
        QVERIFY(m_scanner->send("1\r\n"));
        QTRY_COMPARE(rx->entryCount(), 1);
        expected = "1\r\n";
    }
    // Only a list that holds a code raises the close question. In the early case no answer is
    // queued and no box may appear.
    if (!beforeStart)
        m_boxes->answer(QMessageBox::Yes);
    closeAsUser(*rx, how);
    QVERIFY(!rx->isVisible());
    QCOMPARE(m_boxes->texts(), beforeStart ? QStringList() : QStringList{LoseOneQuestion});

    // The window object still exists after closing, as rx owns it, so a reader left running would
    // take these three bytes.
    QVERIFY(m_scanner->send("2\r\n"));
    // The bytes stay in the port for the opener to flush; the window no longer takes them, not
    // even once its start delay has passed.
    QTRY_COMPARE(unreadBytes(m_ric->session().link()), 3);
    // The predicate is true as soon as a byte is taken from the port or an entry is added. The
    // wait lasts 50 ms longer than the start delay, so that a Timer1 left running by the early
    // close would have fired within it.
    QVERIFY(nothingHappensWithin(RX::StartDelayMs + 50, [&] {
        return unreadBytes(m_ric->session().link()) != 3 || rx->entryCount() != int(expected.count('\n'));
    }));
    QCOMPARE(rx->listBytes().value_or("<none>"), expected);
    QCOMPARE(rx->entryCount(), int(expected.count('\n')));
}

// Keys as a keyboard delivers them: to whatever has the focus at that moment, else to the active
// window; with neither, they are lost.
static void typeAsAKeyboard(const QByteArray &keys)
{
    // The target is looked up again for each key, because a key may itself move the focus. In
    // "c1\tc2\r" the keys after the Tab go wherever the Tab has left the focus.
    for (const char key : keys) {
        if (QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                          : QApplication::activeWindow())
            QTest::keyClick(target, key);
    }
}

static QString focusName()
{
    const QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("<none>");
}

static void pressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Goes to whatever has the focus now, so repeated calls walk along the window: from Text1, two
    // presses of Ctrl+Tab end on Command2.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void TestScanWindow::keyboardModeKeepsEveryScannedKey_data()
{
    QTest::addColumn<QString>("focusOn"); // what has the focus when the scan starts
    QTest::addColumn<int>("ctrlTabs");    // Ctrl+Tab pressed from the list to get it there
    QTest::addColumn<QString>("clicked"); // a button clicked with the mouse before, if any
    // The number of Ctrl+Tab presses follows the focus order Text1, Command1, Command2, clear,
    // Command3. A button added or moved in that order changes these numbers.
    QTest::newRow("the list") << "Text1" << 0 << QString();
    QTest::newRow("the list after a click on Clear list") << "Text1" << 0 << "clear";
    QTest::newRow("Append to DATA.TXT") << "Command1" << 1 << QString();
    QTest::newRow("Delete DATA.TXT") << "Command2" << 2 << QString();
    QTest::newRow("Clear list") << "clear" << 3 << QString();
    QTest::newRow("Quit") << "Command3" << 4 << QString();
}

// A scanner whose suffix is TAB and whose codes hold blanks types into the list whatever has the
// focus: every key lands in the list as typed, no button is pressed, DATA.TXT waits for Append.
void TestScanWindow::keyboardModeKeepsEveryScannedKey()
{
    QFETCH(QString, focusOn);
    QFETCH(int, ctrlTabs);
    QFETCH(QString, clicked);
    const QString dataPath = QDir(m_data->path()).filePath(QStringLiteral("DATA.TXT"));
    // Existing content of DATA.TXT, so that both a premature append and an overwritten file would
    // show.
    const QByteArray before = "OLD\r\r\n";
    {
        QFile data(dataPath);
        QVERIFY(data.open(QIODevice::WriteOnly));
        QCOMPARE(data.write(before), before.size());
    }
    auto rx = openWindow(RX::Mode::Keyboard);
    rx->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rx.get()));
    QTRY_COMPARE(QApplication::focusWidget(), typedList(*rx));
    if (!clicked.isEmpty()) {
        m_boxes->answer(QMessageBox::Ok); // "No data to clear..."
        click(*rx, qPrintable(clicked));
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        // Forgets the notice just answered; the check further down that the scan opened no box
        // starts from an empty record.
        m_boxes->reset();
        // The button took no focus: it comes back to the list once the window is active again
        // (a window manager gives the activation back; the offscreen platform needs telling).
        rx->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rx.get()));
        QCOMPARE(focusName(), QStringLiteral("Text1"));
    }
    for (int i = 0; i < ctrlTabs; ++i)
        pressOnFocus(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focusName(), focusOn);

    // Contains the keys that act on buttons and focus: Tab, a blank and Enter. Sent to a focused
    // button in the ordinary way, the Tab would move on and the blank could press a button instead
    // of being typed.
    typeAsAKeyboard("AAA\tBBB\tC 3\r");

    // Matters most for the Quit row, where a key taken as a press of the button would close the
    // window.
    QVERIFY(rx->isVisible());
    QCOMPARE(typedList(*rx)->toPlainText(), QStringLiteral("AAA\tBBB\tC 3\n"));
    // The focus must have come back to the list from whichever button it was on.
    QCOMPARE(QApplication::focusWidget(), typedList(*rx));
    QVERIFY(nothingHappensWithin(100, [&] { return !m_boxes->seen().isEmpty(); }));
    QCOMPARE(fileBytes(dataPath), before);

    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command1");
    QCOMPARE(m_boxes->texts(), QStringList{AppendQuestion});
    // The Enter typed last makes the list end in CR LF, and the file then ends in CR CR LF. The
    // earlier content stays in front.
    QCOMPARE(fileBytes(dataPath), before + "AAA\tBBB\tC 3\r\r\n");
}

// Keyboard users reach the buttons with Ctrl+Tab and Ctrl+Shift+Tab and press one with
// Ctrl+Return; Space and Enter on it are typed into the list.
void TestScanWindow::keyboardModeButtonsByCtrlTabAndCtrlReturn()
{
    auto rx = openWindow(RX::Mode::Keyboard);
    rx->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rx.get()));
    QTRY_COMPARE(QApplication::focusWidget(), typedList(*rx));

    pressOnFocus(Qt::Key_Tab, Qt::ControlModifier);
    pressOnFocus(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focusName(), QStringLiteral("Command2"));
    pressOnFocus(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("Command1"));
    // The list is empty, so pressing Command1 shows a notice. That is how the test knows that
    // Ctrl+Return pressed the button.
    m_boxes->answer(QMessageBox::Ok);
    pressOnFocus(Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(m_boxes->texts(), QStringList{QStringLiteral("No data to append...")});
    rx->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rx.get()));
    // A button reached by keyboard keeps the focus after its box has closed, so the user can go on
    // from there.
    QCOMPARE(focusName(), QStringLiteral("Command1"));

    pressOnFocus(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), typedList(*rx));
}

void TestScanWindow::keyboardModeQuestionKeepsScannedKeys_data()
{
    QTest::addColumn<QString>("question"); // "delete", or "quit" / "close box" for the close question
    QTest::addColumn<QString>("answer");   // "mouse", "Escape" or "Alt"
    QTest::addColumn<bool>("yes");
    // The rows cover both questions and the three ways to answer. Escape stands for No, and Alt
    // with Y or N presses the matching button.
    QTest::newRow("delete, No by mouse") << "delete" << "mouse" << false;
    QTest::newRow("delete, Escape") << "delete" << "Escape" << false;
    QTest::newRow("delete, Alt+Y") << "delete" << "Alt" << true;
    QTest::newRow("close by Quit, Alt+N") << "quit" << "Alt" << false;
    QTest::newRow("close box, Escape") << "close box" << "Escape" << false;
    QTest::newRow("close by Quit, Yes by mouse") << "quit" << "mouse" << true;
}

// A scanner with a TAB suffix scans twice while a question that throws something away is open:
// neither the TAB nor the Enter moves the focus or presses an answer. The user answers, and the
// keys reach the list in order.
void TestScanWindow::keyboardModeQuestionKeepsScannedKeys()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(bool, yes);
    // Drops the answerer object itself, unlike m_boxes->reset(), which keeps it and clears its
    // record. With it in place the box could be answered before the scans are typed.
    m_boxes.reset(); // the question is answered here, by keys and the mouse
    const QString dataPath = QDir(m_data->path()).filePath(QStringLiteral("DATA.TXT"));
    {
        QFile data(dataPath);
        QVERIFY(data.open(QIODevice::WriteOnly));
        QCOMPARE(data.write("OLD\r\r\n"), 6);
    }
    auto rx = openWindow(RX::Mode::Keyboard);
    rx->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rx.get()));
    QTRY_COMPARE(QApplication::focusWidget(), typedList(*rx));
    typeAsAKeyboard("A1\r"); // a code not in DATA.TXT, so closing asks

    QString asked;
    bool noFocusedBefore = false, noFocusedAfter = false;
    bool openAfterScans = false;
    // Must be set up before the click below, which blocks while the question is open; the lambda
    // runs during that time. It only records what it sees, since a failed QVERIFY inside it would
    // leave the lambda and not the test. If the box does not become active, the flags stay false
    // and the checks below fail.
    WhenModal<QMessageBox> box([&](QMessageBox &shown) {
        asked = shown.text();
        shown.activateWindow();
        if (!QTest::qWaitForWindowActive(&shown))
            return;
        // No, the default, has the focus; the scanner's TAB would move it to Yes.
        noFocusedBefore = QApplication::focusWidget() == shown.button(QMessageBox::No);
        // Two whole scans, each with a Tab and an Enter. One Tab alone would move the focus from
        // No to Yes, and the Enter after it would accept the loss.
        typeAsAKeyboard("c1\tc2\r");
        typeAsAKeyboard("c1\tc2\r");
        noFocusedAfter = QApplication::focusWidget() == shown.button(QMessageBox::No);
        // Still open after two Enters, so neither of them pressed an answer.
        openAfterScans = shown.isVisible();
        QAbstractButton *button = shown.button(yes ? QMessageBox::Yes : QMessageBox::No);
        if (answer == "mouse")
            QTest::mouseClick(button, Qt::LeftButton);
        else if (answer == "Escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::keyClick(QApplication::focusWidget(), yes ? Qt::Key_Y : Qt::Key_N, Qt::AltModifier);
    });
    if (question == "delete")
        click(*rx, "Command2");
    else
        closeAsUser(*rx, question);

    QVERIFY(box.done());
    QCOMPARE(asked, question == "delete" ? DeleteQuestion : LoseOneQuestion);
    QVERIFY(openAfterScans);
    QVERIFY(noFocusedBefore);
    QVERIFY(noFocusedAfter);
    // The file is gone only when the delete question was answered Yes; the close question leaves
    // it in place.
    QCOMPARE(QFile::exists(dataPath), !(question == "delete" && yes));
    // The delete question leaves the window open whatever the answer, while the close question
    // closes it only on Yes.
    QCOMPARE(rx->isVisible(), question == "delete" || !yes);
    // Holds even for the row that closes the window: the keys went into the list while the
    // question was open, and rx keeps the closed window readable.
    QCOMPARE(typedList(*rx)->toPlainText(), QStringLiteral("A1\nc1\tc2\nc1\tc2\n"));
}

void TestScanWindow::keyboardModeTypesAndDiscardsPortInput()
{
    connectToScanner();
    auto rx = openWindow(RX::Mode::Keyboard);
    QCOMPARE(rx->windowTitle(), QString::fromLatin1(RX::KeyboardCaption));
    QVERIFY(waitForReceiverStart(*rx));
    // The spy tells bytes that have arrived and been read from bytes that have not come yet; an
    // unread count of 0 alone would fit both.
    QSignalSpy arrived(&m_ric->session().link(), &SerialLink::readyRead);
    QVERIFY(m_scanner->send("999\r\n"));
    QTRY_VERIFY(!arrived.isEmpty());
    // Read as it arrived, and thrown away.
    QCOMPARE(unreadBytes(m_ric->session().link()), 0);
    QCOMPARE(shownText(*rx), QString());

    // The scanner as a keyboard: its Enter is a line break, stored as CR LF.
    QPlainTextEdit *text1 = typedList(*rx);
    QVERIFY(!text1->isReadOnly());
    QTest::keyClicks(text1, "12");
    QTest::keyClick(text1, Qt::Key_Return);
    QTest::keyClicks(text1, "34");
    QCOMPARE(rx->listBytes().value_or("<none>"), QByteArray("12\r\n34"));
    // Typed lines are not entries: entryCount() stays 0 here although listBytes() holds two lines.
    QCOMPARE(rx->entryCount(), 0);
}

void TestScanWindow::clearList()
{
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial);
    click(*rx, "clear");
    QCOMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen notice = m_boxes->seen().first();
    QCOMPARE(notice.text, QStringLiteral("No data to clear..."));
    QCOMPARE(notice.title, QStringLiteral("VARNOX"));
    QCOMPARE(notice.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(notice.icon, QMessageBox::NoIcon);

    QVERIFY(m_scanner->send("1\r\n2\r\n"));
    QTRY_COMPARE(rx->entryCount(), 2);
    // This time the list holds two codes and is cleared without a box, so the count of boxes seen
    // stays at 1.
    click(*rx, "clear");
    QCOMPARE(m_boxes->seen().size(), 1);
    QCOMPARE(rx->listBytes().value_or("<none>"), QByteArray());
    QCOMPARE(shownText(*rx), QString());
    QCOMPARE(rx->entryCount(), 0);

    // The list goes on filling after a clear.
    QVERIFY(m_scanner->send("3\r\n"));
    QTRY_COMPARE(rx->listBytes().value_or("<none>"), QByteArray("3\r\n"));
}

void TestScanWindow::appendSerialEntryTwice()
{
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial);
    QVERIFY(m_scanner->send("123\r\n"));
    QTRY_COMPARE(rx->entryCount(), 1);
    const QString path = QDir(m_data->path()).filePath("DATA.TXT");

    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command1");
    // "123" followed by CR CR LF: the stored entry "123\r\n" goes out with its last LF replaced by
    // CR LF. The hex form pins down each byte.
    QCOMPARE(fileBytes(path).toHex(' '), QByteArray("31 32 33 0d 0d 0a"));
    // Appending leaves the list as it is and writes the whole of it again, even though its codes
    // are already in the file. Two appends therefore give "123" twice.
    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command1");
    QCOMPARE(fileBytes(path).toHex(' '), QByteArray("31 32 33 0d 0d 0a 31 32 33 0d 0d 0a"));

    QCOMPARE(m_boxes->seen().size(), 2);
    const MessageBoxAnswerer::Seen question = m_boxes->seen().first();
    QCOMPARE(question.text, AppendQuestion);
    QCOMPARE(question.title, QString());
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.icon, QMessageBox::NoIcon);
    QCOMPARE(rx->listBytes().value_or("<none>"), QByteArray("123\r\n"));
}

// A device at the wrong speed sends a long run without a CR: the window shows the row cut and
// saves every byte.
void TestScanWindow::lineNoiseIsShownCutAndSavedWhole()
{
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial);
    QVERIFY(waitForReceiverStart(*rx));
    // 262144 characters without a CR. The different last character reveals a tail that was lost or
    // cut off.
    QByteArray noise(256 * 1024, '~');
    noise.back() = 'Z';
    // In pieces the terminal's buffer takes, the window reading between them.
    const QByteArray stream = noise + "\r\n" "7\r\n";
    // The stream has 262144 + 2 + 3 = 262149 bytes, which makes 256 full pieces and a last one of
    // 5 bytes; mid() shortens that one by itself. Processing events between the pieces lets the
    // window read, so the port does not fill up.
    for (qsizetype at = 0; at < stream.size(); at += 1024) {
        QVERIFY(m_scanner->send(stream.mid(at, 1024)));
        QCoreApplication::processEvents();
    }
    // A longer wait than usual, for the amount of data. Two entries are expected: the noise and
    // "7".
    QTRY_COMPARE_WITH_TIMEOUT(rx->entryCount(), 2, 10000);
    QTRY_COMPARE(shownRows(*rx, "Text1").size(), 2);
    const QString shown = shownRows(*rx, "Text1").first();
    // The limit includes the ellipsis, U+2026, which takes the last place of the cut row.
    QCOMPARE(shown.size(), qsizetype(ScanCodes::ShownLength));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QCOMPARE(shownRows(*rx, "Text1").last(), QStringLiteral("7"));

    const QString path = QDir(m_data->path()).filePath("DATA.TXT");
    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command1");
    // The cut applies to the display alone: the file gets the full run of noise. Only the last
    // entry ends in CR CR LF, while the line break between the two stays a plain CR LF.
    QCOMPARE(fileBytes(path), noise + "\r\n" "7\r\r\n");
}

void TestScanWindow::appendTypedList_data()
{
    QTest::addColumn<QStringList>("codes"); // typed, each followed by Enter except where noted
    QTest::addColumn<bool>("lastEnter");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("one code with Enter") << QStringList{"123"} << true << QByteArray("123\r\r\n");
    // Without a final LF nothing may be taken off the end: "12", Enter, "345" is stored as
    // "12\r\n345" and becomes "12\r\n345\r\n" in the file, with the 5 intact.
    QTest::newRow("last code without Enter keeps its last character")
        << QStringList{"12", "345"} << false << QByteArray("12\r\n345\r\n");
    QTest::newRow("one character") << QStringList{"7"} << false << QByteArray("7\r\n");
}

void TestScanWindow::appendTypedList()
{
    QFETCH(QStringList, codes);
    QFETCH(bool, lastEnter);
    QFETCH(QByteArray, file);
    auto rx = openWindow(RX::Mode::Keyboard);
    QPlainTextEdit *text1 = typedList(*rx);
    for (int i = 0; i < codes.size(); ++i) {
        QTest::keyClicks(text1, codes[i]);
        // Enter follows each code but the last, which gets one only if the row asks for it. For
        // "12" and "345" without lastEnter, only "12" is followed by Enter.
        if (i + 1 < codes.size() || lastEnter)
            QTest::keyClick(text1, Qt::Key_Return);
    }
    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command1");
    QCOMPARE(fileBytes(QDir(m_data->path()).filePath("DATA.TXT")).toHex(' '), file.toHex(' '));
    QCOMPARE(m_boxes->texts(), QStringList{AppendQuestion});
}

void TestScanWindow::appendEmptyListLeavesFileAlone()
{
    const QString path = QDir(m_data->path()).filePath("DATA.TXT");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\r\n");
    }
    // Both modes share the rule: an empty list gives a notice in place of the append question and
    // leaves the existing file alone. The record is cleared for each mode, so that texts() covers
    // one window at a time.
    for (RX::Mode mode : {RX::Mode::Serial, RX::Mode::Keyboard}) {
        m_boxes->reset();
        auto rx = openWindow(mode);
        click(*rx, "Command1");
        QCOMPARE(m_boxes->texts(), QStringList{"No data to append..."});
        QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
        QCOMPARE(fileBytes(path), QByteArray("old\r\r\n"));
    }
}

void TestScanWindow::appendAnsweredNoWritesNothing()
{
    auto rx = openWindow(RX::Mode::Keyboard);
    QTest::keyClicks(typedList(*rx), "123");
    m_boxes->answer(QMessageBox::No);
    click(*rx, "Command1");
    QCOMPARE(m_boxes->texts(), QStringList{AppendQuestion});
    // The file must not even be created, as opening it for writing before the question would do.
    QVERIFY(!QFile::exists(QDir(m_data->path()).filePath("DATA.TXT")));
}

void TestScanWindow::appendToUnwritableFolderSaysWhy()
{
    // A folder that is a regular file: not even root can create a file in it.
    const QString folder = QDir(m_data->path()).filePath("notafolder");
    {
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    connectToScanner();
    auto rx = openWindow(RX::Mode::Serial, folder);
    QVERIFY(m_scanner->send("123\r\n"));
    QTRY_COMPARE(rx->entryCount(), 1);

    // Answers are used in the order in which they are queued: Yes for the append question, Ok for
    // the failure notice that follows.
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    click(*rx, "Command1");
    QCOMPARE(m_boxes->seen().size(), 2);
    const MessageBoxAnswerer::Seen notice = m_boxes->seen().at(1);
    QVERIFY2(notice.text.startsWith("DATA.TXT could not be written: "), qPrintable(notice.text));
    // The system's own reason has to reach the user. A path that runs through a regular file fails
    // with "Not a directory".
    QVERIFY2(notice.text.contains("Not a directory", Qt::CaseInsensitive), qPrintable(notice.text));
    QCOMPARE(notice.title, QStringLiteral("VARNOX"));
    // A failed append must not cost the codes: the stored bytes and the shown rows are both still
    // there.
    QCOMPARE(rx->listBytes().value_or("<none>"), QByteArray("123\r\n"));
    QCOMPARE(shownText(*rx), QStringLiteral("123\n"));
}

void TestScanWindow::deleteAsksFirst()
{
    const QString path = QDir(m_data->path()).filePath("DATA.TXT");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1\r\r\n");
    }
    auto rx = openWindow(RX::Mode::Keyboard);

    m_boxes->answer(QMessageBox::No);
    click(*rx, "Command2");
    QVERIFY(QFile::exists(path));

    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command2");
    QVERIFY(!QFile::exists(path));

    // No file and an empty list: still the question, then nothing.
    m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command2");
    // Exactly three questions and no other text, so deleting a file that does not exist reports no
    // failure.
    QCOMPARE(m_boxes->texts(), (QStringList{DeleteQuestion, DeleteQuestion, DeleteQuestion}));
    QCOMPARE(m_boxes->seen().first().title, QString());
    QVERIFY(std::all_of(m_boxes->seen().cbegin(), m_boxes->seen().cend(),
                        [](const auto &s) { return s.expected; }));
    // A keyboard-mode scanner's Enter, typed while the question is open, keeps the file.
    QCOMPARE(m_boxes->seen().first().defaultButton, QMessageBox::No);
}

void TestScanWindow::deleteFailureSaysWhy()
{
    // A folder named DATA.TXT cannot be deleted as a file, not even by root.
    QVERIFY(QDir(m_data->path()).mkpath("DATA.TXT/inner"));
    auto rx = openWindow(RX::Mode::Keyboard);
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    click(*rx, "Command2");
    QCOMPARE(m_boxes->seen().size(), 2);
    QVERIFY2(m_boxes->seen().at(1).text.startsWith("DATA.TXT could not be deleted: "),
             qPrintable(m_boxes->seen().at(1).text));
    QVERIFY(QFileInfo(QDir(m_data->path()).filePath("DATA.TXT")).isDir());
}

void TestScanWindow::appendRefusesCharactersOutsideLatin1()
{
    auto rx = openWindow(RX::Mode::Keyboard);
    // The euro sign has no byte in Latin-1. It is inserted straight into the text edit and not
    // sent as key events.
    typedList(*rx)->insertPlainText(QStringLiteral("12\u20ac"));
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    click(*rx, "Command1");
    QCOMPARE(m_boxes->texts(),
             (QStringList{AppendQuestion,
                          "The list holds characters that DATA.TXT cannot store; nothing was written."}));
    // All or nothing: "12" could have been stored, yet no file may appear. The list keeps its
    // text, so the user can correct it and append again.
    QVERIFY(!QFile::exists(QDir(m_data->path()).filePath("DATA.TXT")));
    QCOMPARE(shownText(*rx), QStringLiteral("12\u20ac"));
}

void TestScanWindow::closingAsksBeforeCodesAreLost_data()
{
    QTest::addColumn<RX::Mode>("mode");
    QTest::addColumn<QString>("how");
    QTest::newRow("serial, Quit") << RX::Mode::Serial << "quit";
    QTest::newRow("serial, close box") << RX::Mode::Serial << "close box";
    QTest::newRow("keyboard, Quit") << RX::Mode::Keyboard << "quit";
    QTest::newRow("keyboard, close box") << RX::Mode::Keyboard << "close box";
}

void TestScanWindow::closingAsksBeforeCodesAreLost()
{
    QFETCH(RX::Mode, mode);
    QFETCH(QString, how);
    connectToScanner();
    auto rx = openWindow(mode);
    if (mode == RX::Mode::Serial) {
        QVERIFY(m_scanner->send("1\r\n2\r\n"));
        QTRY_COMPARE(rx->entryCount(), 2);
    } else {
        QTest::keyClicks(typedList(*rx), "1");
        QTest::keyClick(typedList(*rx), Qt::Key_Return);
        // No Enter after the last code. An unfinished last line still counts, so the question
        // below names 2 codes in this mode as well.
        QTest::keyClicks(typedList(*rx), "2");
    }
    // Taken before the question, to show that answering No changes nothing in the list.
    const QByteArray list = rx->listBytes().value_or("<none>");

    m_boxes->answer(QMessageBox::No);
    closeAsUser(*rx, how);
    QCOMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen question = m_boxes->seen().first();
    QCOMPARE(question.text, loseQuestion(2));
    QCOMPARE(question.title, QString());
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.icon, QMessageBox::NoIcon);
    // Enter, as a keyboard-mode scanner types it, keeps the list.
    QCOMPARE(question.defaultButton, QMessageBox::No);
    // No: the window stays with its list, and goes on receiving.
    QVERIFY(rx->isVisible());
    QCOMPARE(rx->listBytes().value_or("<none>"), list);
    if (mode == RX::Mode::Serial) {
        QVERIFY(m_scanner->send("3\r\n"));
        QTRY_COMPARE(rx->entryCount(), 3);
    } else {
        // This Enter ends the line of "2", which makes "3" a third line and the next question
        // speak of 3 codes.
        QTest::keyClick(typedList(*rx), Qt::Key_Return);
        QTest::keyClicks(typedList(*rx), "3");
    }

    m_boxes->answer(QMessageBox::Yes);
    closeAsUser(*rx, how);
    QCOMPARE(m_boxes->texts(), (QStringList{loseQuestion(2), loseQuestion(3)}));
    QVERIFY(!rx->isVisible());
}

void TestScanWindow::closingAsksOnlyAboutCodesNotInTheFile_data()
{
    // Steps: "code N" (received in serial mode, typed with Enter in keyboard mode), "append" and
    // "delete" (answered Yes), "clear", "edit" (a character typed at the start of the list).
    QTest::addColumn<RX::Mode>("mode");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("unsaved"); // the codes the question names; 0: no question
    const RX::Mode serial = RX::Mode::Serial;
    const RX::Mode keyboard = RX::Mode::Keyboard;
    QTest::newRow("empty list") << serial << QStringList{} << 0;
    QTest::newRow("appended") << serial << QStringList{"code 1", "code 2", "append"} << 0;
    QTest::newRow("a code after the append")
        << serial << QStringList{"code 1", "code 2", "append", "code 3"} << 1;
    // Once the file is gone the codes exist only in the list again, so both count as not saved.
    QTest::newRow("DATA.TXT deleted after the append")
        << serial << QStringList{"code 1", "code 2", "append", "delete"} << 2;
    QTest::newRow("cleared") << serial << QStringList{"code 1", "clear"} << 0;
    QTest::newRow("cleared after the append, a new code")
        << serial << QStringList{"code 1", "append", "clear", "code 2"} << 1;
    QTest::newRow("typed and appended") << keyboard << QStringList{"code 1", "append"} << 0;
    // Text added after the append leaves the appended part counted as saved: only the codes 2 and
    // 3 are named.
    QTest::newRow("typed after the append")
        << keyboard << QStringList{"code 1", "append", "code 2", "code 3"} << 2;
    // An edit inside the appended part differs from an addition at the end. The first line changes
    // from "1" to "91", and the whole list of 2 codes then counts as not saved, not just the
    // edited line.
    QTest::newRow("appended list edited") << keyboard
                                          << QStringList{"code 1", "code 2", "append", "edit"} << 2;
}

void TestScanWindow::closingAsksOnlyAboutCodesNotInTheFile()
{
    QFETCH(RX::Mode, mode);
    QFETCH(QStringList, steps);
    QFETCH(int, unsaved);
    connectToScanner();
    auto rx = openWindow(mode);
    QVERIFY(waitForReceiverStart(*rx));
    for (const QString &step : steps) {
        if (step.startsWith("code ")) {
            // Skips the five characters of "code ", so "code 1" gives "1".
            const QString code = step.mid(5);
            if (mode == RX::Mode::Serial) {
                // Each code must be in the list before the next step runs; an append that came too
                // early would leave it out and change the expected count.
                const int before = rx->entryCount();
                QVERIFY(m_scanner->send(code.toLatin1() + "\r\n"));
                QTRY_COMPARE(rx->entryCount(), before + 1);
            } else {
                QTest::keyClicks(typedList(*rx), code);
                QTest::keyClick(typedList(*rx), Qt::Key_Return);
            }
        } else if (step == "append" || step == "delete") {
            m_boxes->answer(QMessageBox::Yes);
            click(*rx, step == "append" ? "Command1" : "Command2");
        } else if (step == "clear") {
            click(*rx, "clear");
        } else if (step == "edit") {
            // The cursor has to be inside the appended text. A character typed at the end would be
            // an addition and not an edit.
            typedList(*rx)->moveCursor(QTextCursor::Start);
            QTest::keyClicks(typedList(*rx), "9");
        }
    }
    // No answer left over means that the append and delete steps really asked their questions.
    QCOMPARE(m_boxes->pending(), 0);
    // Clears the questions of the steps, so that texts() below holds the close question alone or
    // nothing.
    m_boxes->reset();
    if (unsaved > 0)
        m_boxes->answer(QMessageBox::Yes);
    click(*rx, "Command3");
    QCOMPARE(m_boxes->texts(), unsaved > 0 ? QStringList{loseQuestion(unsaved)} : QStringList());
    QVERIFY(!rx->isVisible());
}

void TestScanWindow::programClosesWithoutAsking()
{
    // The program's own end closes its windows without a question nobody may be there to answer.
    connectToScanner();
    // close() and reject() are called directly, not through Quit or the window system, and the
    // list holds an unsaved code each time. The std::function wrapper gives the two lambdas one
    // type, which the list in the loop needs.
    for (const auto &close : {std::function<void(RX &)>([](RX &rx) { rx.close(); }),
                              std::function<void(RX &)>([](RX &rx) { rx.reject(); })}) {
        auto rx = openWindow(RX::Mode::Serial);
        QVERIFY(waitForReceiverStart(*rx));
        QVERIFY(m_scanner->send("1\r\n"));
        QTRY_COMPARE(rx->entryCount(), 1);
        close(*rx);
        QVERIFY(!rx->isVisible());
    }
    QCOMPARE(m_boxes->seen().size(), 0);
}

void TestScanWindow::rxDataComRefusedWhenNotConnected()
{
    // Runs only if the window opens against expectation. It closes it at once, so the test fails
    // at the count below and does not hang in a modal window.
    whenOpened([](RX &rx) { rx.close(); });
    m_boxes->answer(QMessageBox::Ok);
    m_boxes->answer(QMessageBox::Ok);
    click(*m_ric, "Command19");
    QCOMPARE(m_boxes->texts(), (QStringList{ComReminder, "Connect Com port first"}));
    QCOMPARE(m_boxes->seen().at(1).title, QStringLiteral("VARNOX"));
    // The window must stay away for a while after the refusal, not merely be absent at that
    // moment.
    QVERIFY(nothingHappensWithin(50, [&] { return m_windows->openedCount() > 0; }));
}

void TestScanWindow::rxDataComFlushesAroundSerialWindow()
{
    connectToScanner();
    // Left over from before: the window must not show it.
    QVERIFY(m_scanner->send("stale\r\n"));
    // All 7 bytes of "stale\r\n" must be waiting in the port before the window is opened, or the
    // flush could run before they arrive.
    QTRY_COMPARE(unreadBytes(m_ric->session().link()), 7);

    QString caption;
    bool readOnly = false;
    // These starting values differ from the expected results, so a handler that did not run cannot
    // pass for one that saw an empty list.
    QByteArray afterStart = "<not run>";
    QByteArray received = "<not run>";
    qint64 waitingAfterQuit = -1;
    whenOpened([&](RX &rx) {
        caption = rx.windowTitle();
        readOnly = ignoresTyping(rx);
        // The window must close whatever happens here, so what goes wrong is kept for below.
        afterStart = waitForReceiverStart(rx) ? rx.listBytes().value_or("<none>")
                                              : QByteArray("<the receiver did not start>");
        m_scanner->send("123\r\n");
        (void)QTest::qWaitFor([&] { return rx.entryCount() == 1; }, 5000); // checked below
        received = rx.listBytes().value_or("<none>");
        // Raises the close question, as "123" is not in DATA.TXT; the Yes queued below answers it.
        // The handler goes on running after the click, before the opener has control again, which
        // leaves room to send the late bytes.
        click(rx, "Command3");
        // Sent as the window goes: it stays in the port until the opener flushes.
        m_scanner->send("late\r\n");
        (void)QTest::qWaitFor([&] { return unreadBytes(m_ric->session().link()) == 6; }, 5000); // checked below
        waitingAfterQuit = unreadBytes(m_ric->session().link());
    });
    // The first answer is for the reminder shown before the window opens, the second for the close
    // question raised inside the handler.
    m_boxes->answer(QMessageBox::Ok);
    m_boxes->answer(QMessageBox::Yes);
    click(*m_ric, "Command19");

    QCOMPARE(m_windows->openedCount(), 1);
    QCOMPARE(m_boxes->texts(), (QStringList{ComReminder, LoseOneQuestion}));
    QCOMPARE(caption, QStringLiteral("SCANNING DATA AND REPORTS COM MODE"));
    QVERIFY(readOnly);
    // An empty list after the receiver has started shows that the stale bytes were dropped at
    // opening.
    QCOMPARE(afterStart, QByteArray());
    QCOMPARE(received, QByteArray("123\r\n"));
    // The 6 bytes of "late\r\n" were in the port when the handler ended and are gone once the
    // click has returned, so the opener flushes after the window as well. The connection itself
    // stays up.
    QCOMPARE(waitingAfterQuit, 6);
    QCOMPARE(unreadBytes(m_ric->session().link()), 0);
    QVERIFY(m_ric->session().isConnected());
}

void TestScanWindow::rxDataKeyboardOpensWithoutConnection()
{
    QString caption;
    // Begins as true, the opposite of what is expected, so the check fails if the handler does not
    // run.
    bool readOnly = true;
    whenOpened([&](RX &rx) {
        caption = rx.windowTitle();
        readOnly = typedList(rx)->isReadOnly();
        click(rx, "Command3");
    });
    m_boxes->answer(QMessageBox::Ok);
    click(*m_ric, "Command33");
    QCOMPARE(m_windows->openedCount(), 1);
    QCOMPARE(m_boxes->texts(), QStringList{KeyboardReminder});
    QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
    QCOMPARE(caption, QStringLiteral("SCANNING DATA AND REPORTS HID MODE"));
    QVERIFY(!readOnly);
}

void TestScanWindow::reopeningShowsAnEmptyList()
{
    connectToScanner();
    QList<QByteArray> atOpening;
    auto receiveOneAndQuit = [&](RX &rx) {
        // Joins the stored bytes and the shown text, so the result is empty only if both are.
        atOpening << rx.listBytes().value_or("<none>") + shownText(rx).toLatin1();
        // A failed start adds an extra element, and the comparison with two empty ones at the end
        // then fails.
        if (!waitForReceiverStart(rx))
            atOpening << "<the receiver did not start>"; // checked below
        m_scanner->send("123\r\n");
        (void)QTest::qWaitFor([&] { return rx.entryCount() == 1; }, 5000); // checked below
        click(rx, "Command3");
    };
    for (int opening = 0; opening < 2; ++opening) {
        // The handler and both answers are set up again for each opening. The first window is
        // closed with "123" in its list, which the second must not show.
        whenOpened(receiveOneAndQuit);
        m_boxes->answer(QMessageBox::Ok);
        m_boxes->answer(QMessageBox::Yes);
        click(*m_ric, "Command19");
    }
    QCOMPARE(m_windows->openedCount(), 2);
    QCOMPARE(atOpening, (QList<QByteArray>{QByteArray(), QByteArray()}));
}

// Supplies main() with an application object and runs the slots. The class with Q_OBJECT is
// defined in a .cpp file, so its moc output has to be included here, after the class.
QTEST_MAIN(TestScanWindow)
#include "tst_scanwindow.moc"
