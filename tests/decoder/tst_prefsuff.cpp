/*
 * Checks first the plain functions that judge a key, read a box and build a code string, then the
 * window itself, driven by simulated keys, clicks and pastes. Each window test builds a fresh
 * PREFSUFF on the fixture's session, queues the answer to a coming message box before the click
 * that raises it, and then reads the boxes, the displays and the bytes that came out at the
 * scanner's end. A send runs inside the button click, so the click returns only when the send is
 * over; what must happen during one is put on a timer beforehand. Tests share nothing but the
 * fixture, which is started and stopped around each of them.
 */
#include "PREFSUFF.h"
#include "PrefixSuffix.h"

#include "DecoderPacket.h"
#include "PacketTrace.h"

#include "ScannerSession.h"
#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "ProgramFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The prefix and suffix window against a pseudo-terminal: the codes it reads from its boxes,
// what it shows, and what reaches the scanner.
class TestPrefSuff : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and again for each data row,
    // so no row sees text, focus or message boxes left by the one before.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row
    // built there; renaming one without the other breaks the link.
    void acceptsHexKey_data();
    void acceptsHexKey();
    void readCodeBox_data();
    void readCodeBox();
    void characterCodeString_data();
    void characterCodeString();

    void opensEmptyWithFocusInBoxOne();
    void typingShowsTheCharacter_data();
    void typingShowsTheCharacter();
    void codeAboveTheTableEmptiesItsOwnRow();
    void displayFollowsBackspaceAndPaste();
    void row1CaptionShowsTheCodeString();
    void noRowFilledRefusesAndWritesNothing();
    void answerNoWritesNothing();
    void asciiTableIsModalAndLeavesRowsAlone();

    void sendsFilledRowsWithSevenPauses_data();
    void sendsFilledRowsWithSevenPauses();
    void sendsWhatAPasteLeftInTheBox();
    void closedPortKeepsThePausesThenSaysNothingWasSent();
    void windowWorksDuringASend();

private:
    // Must be called before box(), display() or button(), which look their widgets up in m_window.
    PREFSUFF &openWindow();
    QLineEdit *box(int row) { return m_window->findChild<QLineEdit *>(QStringLiteral("Text%1").arg(row)); }
    // Label1 to Label6 are the captions of the rows, so the display of row k is Label(k + 6): row
    // 1 shows its character in Label7, row 6 in Label12.
    QLabel *display(int row) { return m_window->findChild<QLabel *>(QStringLiteral("Label%1").arg(row + 6)); }
    QToolButton *button(const char *name) { return m_window->findChild<QToolButton *>(QLatin1String(name)); }
    // Clicks a send button, answers Yes, and returns how long the click took.
    qint64 sendWithYes(const char *name);

    // Created without a parent, so this pointer alone owns the window, and it is empty in tests
    // that never open one.
    std::unique_ptr<PREFSUFF> m_window;
};

void TestPrefSuff::init()
{
    startProgram();
}

void TestPrefSuff::cleanup()
{
    // The window was built on the fixture's session, so it goes before the fixture is stopped.
    m_window.reset();
    stopProgram();
}

PREFSUFF &TestPrefSuff::openWindow()
{
    m_window = std::make_unique<PREFSUFF>(m_ric->session());
    m_window->show();
    m_window->activateWindow();
    // QVERIFY leaves the enclosing function with a plain return, which a function returning a
    // reference can't compile. The lambda takes that return; a failure is still recorded, but
    // openWindow() goes on and hands back the window. Waiting for activation matters because focus
    // checks and keys sent through the window system need an active window.
    [&] { QVERIFY(QTest::qWaitForWindowActive(m_window.get())); }();
    return *m_window;
}

// The rejected characters sit right beside the accepted ranges, so a bound that is off by one
// shows: '/' and ':' enclose the digits, '@' and 'G' the upper-case letters, '`' and 'g' the
// lower-case ones.
void TestPrefSuff::acceptsHexKey_data()
{
    QTest::addColumn<int>("character");
    QTest::addColumn<bool>("accepted");
    // Backspace arrives as character 8 and has to pass the filter, or the user couldn't correct a
    // box.
    QTest::newRow("backspace") << 8 << true;
    QTest::newRow("0") << int('0') << true;
    QTest::newRow("9") << int('9') << true;
    QTest::newRow("A") << int('A') << true;
    QTest::newRow("F") << int('F') << true;
    QTest::newRow("a") << int('a') << true;
    QTest::newRow("f") << int('f') << true;
    QTest::newRow("enter") << 13 << false;
    QTest::newRow("G") << int('G') << false;
    QTest::newRow("g") << int('g') << false;
    QTest::newRow("slash, below 0") << int('/') << false;
    QTest::newRow("colon, above 9") << int(':') << false;
    QTest::newRow("at, below A") << int('@') << false;
    QTest::newRow("backquote, below a") << int('`') << false;
    QTest::newRow("blank") << int(' ') << false;
    QTest::newRow("escape") << 27 << false;
    // A Unicode digit outside ASCII: a test for "any digit" would let it in, and so the full 16
    // bits of the character have to be compared.
    QTest::newRow("fullwidth digit") << 0xFF11 << false;
}

void TestPrefSuff::acceptsHexKey()
{
    QFETCH(int, character);
    QFETCH(bool, accepted);
    QCOMPARE(::acceptsHexKey(char16_t(character)), accepted);
}

// The text is read as hexadecimal and falls into three kinds: 0 or unreadable text is no
// character, 1 to 7F is a character, 80 and above is out of range. The code column counts only for
// the middle kind; elsewhere its 0 just fills the column.
void TestPrefSuff::readCodeBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    const int none = CodeBoxReading::NoCharacter;
    const int character = CodeBoxReading::Character;
    const int outOfRange = CodeBoxReading::OutOfRange;
    QTest::newRow("empty") << "" << none << 0;
    QTest::newRow("0") << "0" << none << 0;
    QTest::newRow("00") << "00" << none << 0;
    QTest::newRow("single digit is a whole code") << "9" << character << 9;
    QTest::newRow("01, lowest") << "01" << character << 1;
    QTest::newRow("carriage return") << "0D" << character << 13;
    QTest::newRow("A") << "41" << character << 65;
    QTest::newRow("lower-case digits") << "7e" << character << 126;
    QTest::newRow("DEL, highest") << "7F" << character << 127;
    QTest::newRow("80") << "80" << outOfRange << 0;
    QTest::newRow("ff") << "ff" << outOfRange << 0;
    // The key filter doesn't see pasted text, so the reader must cope with anything. It takes the
    // whole text or nothing: "4g" is not read as 4, and a blank or a sign in front, which lenient
    // number parsers skip, spoils the number too.
    QTest::newRow("pasted letters") << "zz" << none << 0;
    QTest::newRow("pasted half a number") << "4g" << none << 0;
    QTest::newRow("pasted blank before digit") << " 4" << none << 0;
    QTest::newRow("pasted sign") << "+4" << none << 0;
}

void TestPrefSuff::readCodeBox()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, code);
    const CodeBoxReading reading = ::readCodeBox(text);
    QCOMPARE(int(reading.kind), kind);
    // For the other two kinds the value of code is left open, so nothing may rely on it.
    if (kind == CodeBoxReading::Character)
        QCOMPARE(int(reading.code), code);
}

// The string is a "1" followed by the code in decimal, padded to three digits, in effect 1000 +
// code. Hexadecimal 41 is 65 and gives "1065"; 9 needs two zeros and gives "1009"; 100 needs none
// and gives "1100".
void TestPrefSuff::characterCodeString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one digit") << 1 << QByteArray("1001");
    QTest::newRow("tab") << 9 << QByteArray("1009");
    QTest::newRow("two digits, CR") << 13 << QByteArray("1013");
    QTest::newRow("A") << 65 << QByteArray("1065");
    QTest::newRow("99") << 99 << QByteArray("1099");
    QTest::newRow("three digits") << 100 << QByteArray("1100");
    QTest::newRow("DEL") << 127 << QByteArray("1127");
}

void TestPrefSuff::characterCodeString()
{
    QFETCH(int, code);
    QFETCH(QByteArray, expected);
    QCOMPARE(::characterCodeString(quint8(code)), expected);
}

void TestPrefSuff::opensEmptyWithFocusInBoxOne()
{
    PREFSUFF &window = openWindow();
    QCOMPARE(window.objectName(), QStringLiteral("PREFSUFF"));
    QCOMPARE(window.windowTitle(), QStringLiteral("PREFIX -  SUFFIX"));
    QCOMPARE(window.size(), QSize(406, 393));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(224, 224, 224));
    for (int row = 1; row <= 6; ++row) {
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Label%1").arg(row))->text(),
                 QStringLiteral("Character %1 HEX value").arg(row));
        QCOMPARE(box(row)->text(), QString());
        // Two hexadecimal digits reach FF, so the length limit alone doesn't keep codes above 7F
        // out; the window has to deal with those itself.
        QCOMPARE(box(row)->maxLength(), 2);
        QCOMPARE(display(row)->text(), QString());
    }
    QCOMPARE(QApplication::focusWidget(), box(1));

    // Listed from top to bottom, because the same list serves below as the expected tab order of
    // the buttons.
    const QList<std::pair<const char *, const char *>> buttons = {
        {"Command2", "Set Prefix"}, {"Command1", "Set Suffix"},
        {"Command4", "See ASCII table"}, {"Command3", "Quit"}};
    for (const auto &[name, caption] : buttons) {
        QCOMPARE(button(name)->text(), QLatin1String(caption));
        QCOMPARE(button(name)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY2(!button(name)->icon().isNull(), name);
    }

    // Tab order: the six boxes, then the buttons from top to bottom, round to box 1.
    QList<QWidget *> order;
    for (int row = 1; row <= 6; ++row)
        order << box(row);
    for (const auto &[name, caption] : buttons)
        order << button(name);
    // The focus is compared before each Tab, starting from box 1. Six boxes and four buttons make
    // ten steps, and the tenth has to wrap round to box 1.
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(QApplication::focusWidget(), order.at(i));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), box(1));
}

void TestPrefSuff::typingShowsTheCharacter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A") << "41" << "41" << "A";
    QTest::newRow("lower-case") << "6a" << "6a" << "j";
    // One digit already names a code, so the display changes after each key and doesn't wait for a
    // second one.
    QTest::newRow("single digit, tab") << "9" << "9" << "\t";
    QTest::newRow("DEL") << "7f" << "7f" << "\x7f";
    QTest::newRow("0: no character") << "0" << "0" << "";
    QTest::newRow("00: no character") << "00" << "00" << "";
    // Of the seven keys only 4 and 1 are hexadecimal digits; the others vanish without disturbing
    // what is already in the box, which leaves "41".
    QTest::newRow("other keys discarded") << "x4 -g!1" << "41" << "A";
    QTest::newRow("third digit not taken") << "414" << "41" << "A";
}

void TestPrefSuff::typingShowsTheCharacter()
{
    QFETCH(QString, typed);
    QFETCH(QString, boxText);
    QFETCH(QString, shown);
    openWindow();
    QTest::keyClicks(box(2), typed);
    // Enter and Escape are swallowed: nothing typed, nothing pressed, the window stays.
    QTest::keyClick(box(2), Qt::Key_Return);
    QTest::keyClick(box(2), Qt::Key_Enter);
    // A QDialog closes on Escape by default, so the key has to be caught before the dialog sees
    // it.
    QTest::keyClick(box(2), Qt::Key_Escape);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_boxes->seen().isEmpty());
    QCOMPARE(box(2)->text(), boxText);
    QCOMPARE(display(2)->text(), shown);
    for (int row : {1, 3, 4, 5, 6})
        QCOMPARE(display(row)->text(), QString());
}

// The first digit is valid by itself: "8" shows character 8. Only the second makes it 80, decimal
// 128, past the last code 127. The window then empties the box and its display and takes the focus
// back to that box, without a message. Since the box ends up empty, the next code can be typed
// with no clearing in between.
void TestPrefSuff::codeAboveTheTableEmptiesItsOwnRow()
{
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    for (const char *code : {"80", "ff", "A0"}) {
        QTest::keyClicks(box(3), QString(QLatin1Char(code[0])));
        QVERIFY(!display(3)->text().isEmpty());
        // The user has moved on, say by a click, before the second digit arrives.
        box(4)->setFocus();
        // QTest delivers keys straight to the widget it is given, whether or not that widget has
        // the focus; this is how the digit reaches box 3 while box 4 is focused.
        QTest::keyClicks(box(3), QString(QLatin1Char(code[1])));
        QVERIFY2(box(3)->text().isEmpty(), code);
        QVERIFY2(display(3)->text().isEmpty(), code);
        QCOMPARE(QApplication::focusWidget(), box(3));
    }
    QCOMPARE(display(1)->text(), QStringLiteral("A"));
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestPrefSuff::displayFollowsBackspaceAndPaste()
{
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    QTest::keyClick(box(1), Qt::Key_Backspace);
    // After one Backspace "41" has become "4", which is code 4, so the display shows a control
    // character and not an empty text.
    QCOMPARE(display(1)->text(), QStringLiteral("\x04"));
    QTest::keyClick(box(1), Qt::Key_Backspace);
    QCOMPARE(display(1)->text(), QString());

    // Pasted text reaches the display as typed text does, and so does junk: it names nothing.
    const QList<std::pair<const char *, const char *>> pastes = {
        {"42", "B"}, {"0d", "\r"}, {"zz", ""}, {"7F", "\x7f"}};
    // Selecting everything first makes the paste replace the old text; otherwise the two-character
    // limit would leave no room for it. Note that "zz" stays in the box while its display is
    // empty.
    for (const auto &[pasted, shown] : pastes) {
        QApplication::clipboard()->setText(QLatin1String(pasted));
        box(1)->selectAll();
        QTest::keyClick(box(1), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box(1)->text(), QLatin1String(pasted));
        QCOMPARE(display(1)->text(), QLatin1String(shown));
    }
    // Hexadecimal c8 is 200, above 127, so a paste is emptied just as typed digits are. Junk is
    // left standing, a code out of range is not.
    QApplication::clipboard()->setText(QStringLiteral("c8"));
    box(1)->selectAll();
    QTest::keyClick(box(1), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box(1)->text(), QString());
    QCOMPARE(display(1)->text(), QString());
}

void TestPrefSuff::row1CaptionShowsTheCodeString()
{
    openWindow();
    auto *caption = m_window->findChild<QLabel *>(QStringLiteral("Label1"));
    const QList<std::pair<const char *, const char *>> cases = {
        {"41", "1065"}, {"9", "1009"}, {"7f", "1127"}, {"0", "Character 1 is not set"},
        {"", "Character 1 is not set"}};
    for (const auto &[typed, message] : cases) {
        // Clearing is needed because the box keeps the text of the case before, and for the last
        // case, which types nothing, it is the whole setup.
        box(1)->clear();
        QTest::keyClicks(box(1), QLatin1String(typed));
        m_boxes->reset();
        // The answer has to be queued before the click: the message box is modal, so the click
        // doesn't return until it has been answered.
        m_boxes->answer(QMessageBox::Ok);
        QTest::mouseClick(caption, Qt::LeftButton);
        QCOMPARE(m_boxes->seen().size(), 1);
        const MessageBoxAnswerer::Seen seen = m_boxes->seen().first();
        QCOMPARE(seen.title, QStringLiteral("VARNOX"));
        QCOMPARE(seen.text, QLatin1String(message));
        QCOMPARE(seen.buttons, QMessageBox::Ok);
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
    }
}

void TestPrefSuff::noRowFilledRefusesAndWritesNothing()
{
    openWindow();
    // Text that names no character does not fill a row.
    QTest::keyClicks(box(2), QStringLiteral("00"));
    // Rows 2 and 6 now hold text but no character. The check for a filled row must therefore go by
    // the code read from the box, not by whether the box is empty.
    QTest::keyClicks(box(6), QStringLiteral("0"));
    for (const char *name : {"Command2", "Command1"}) {
        // Moves the focus away from box 1 in each round, so that finding it there afterwards shows
        // the refusal put it there.
        box(4)->setFocus();
        m_boxes->reset();
        m_boxes->answer(QMessageBox::Ok);
        QTest::mouseClick(button(name), Qt::LeftButton);
        QCOMPARE(m_boxes->seen().size(), 1);
        QCOMPARE(m_boxes->seen().first().title, QStringLiteral("VARNOX"));
        QCOMPARE(m_boxes->seen().first().text, QStringLiteral("Set at least one correct value"));
        QCOMPARE(m_boxes->seen().first().buttons, QMessageBox::Ok);
        // The focus the window returns to once the message is gone.
        QCOMPARE(m_window->focusWidget(), box(1));
    }
    // One wait covers both buttons. Not even the preamble may have gone out, so the refusal has to
    // come before the first write.
    QVERIFY(nothingHappensWithin(300, [&] { return !m_scanner->received().isEmpty(); }));
}

void TestPrefSuff::answerNoWritesNothing()
{
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    const QList<std::pair<const char *, const char *>> questions = {
        {"Command2", "Set this prefix to decoder ?"}, {"Command1", "Set this suffix to decoder ?"}};
    for (const auto &[name, question] : questions) {
        m_boxes->reset();
        m_boxes->answer(QMessageBox::No);
        QTest::mouseClick(button(name), Qt::LeftButton);
        QCOMPARE(m_boxes->seen().size(), 1);
        const MessageBoxAnswerer::Seen seen = m_boxes->seen().first();
        QCOMPARE(seen.title, QStringLiteral("WARNING !"));
        QCOMPARE(seen.text, QLatin1String(question));
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
    }
    // The question comes ahead of any write, so after No the scanner has received no byte from
    // either button.
    QVERIFY(nothingHappensWithin(300, [&] { return !m_scanner->received().isEmpty(); }));
    QCOMPARE(box(1)->text(), QStringLiteral("41"));
    QCOMPARE(display(1)->text(), QStringLiteral("A"));
}

void TestPrefSuff::asciiTableIsModalAndLeavesRowsAlone()
{
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    QTest::keyClicks(box(3), QStringLiteral("0d"));
    box(1)->setFocus();

    // A failed check inside the callback only leaves the callback, and a page that never opened
    // would run no check at all. The flag turns both into a failure of the test.
    bool checked = false;
    // Set up before the click, because the page runs modally and the click on "See ASCII table"
    // returns only after the page has closed.
    WhenModal<QDialog> pageShown([&](QDialog &shown) {
        QDialog *page = &shown;
        QCOMPARE(page->objectName(), QStringLiteral("ascii"));
        QCOMPARE(page->parentWidget(), m_window.get());
        // Input meant for the window goes nowhere while the page is open: keys typed at it
        // through the window system, and a click on its caption.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_1);
        // Sent to the window handle and not to the widget: an event given directly to a widget
        // would bypass the modal block that is being tested. Clicking this caption normally raises
        // a message, so a click that got through would show in seen().
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                          m_window->findChild<QLabel *>(QStringLiteral("Label1"))->geometry().center());
        QVERIFY(nothingHappensWithin(50, [&] {
            return box(1)->text() != QStringLiteral("41") || !m_boxes->seen().isEmpty();
        }));
        // Closes the page from inside the callback; without this the modal loop, and with it the
        // click below, would not end.
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("Command3")), Qt::LeftButton);
        checked = true;
    });
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    QVERIFY(checked);
    QVERIFY(!QApplication::activeModalWidget());
    // The page was a child of the window, so finding no dialog among the children shows it was
    // destroyed, not merely hidden. Otherwise each opening would leave another one behind.
    QVERIFY(m_window->findChildren<QDialog *>().isEmpty()); // the page is gone

    QCOMPARE(box(1)->text(), QStringLiteral("41"));
    QCOMPARE(display(1)->text(), QStringLiteral("A"));
    QCOMPARE(box(3)->text(), QStringLiteral("0d"));
    QCOMPARE(display(3)->text(), QStringLiteral("\r"));
    // And the window takes input again.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    box(2)->setFocus();
    // A key sent to the window handle goes to the widget with the focus, which is why box 2 is
    // focused first.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_5);
    QCOMPARE(box(2)->text(), QStringLiteral("5"));
}

// The time covers the question as well as the send, so it can be a little longer than the pauses
// but not shorter. Earlier messages are dropped first, so seen() afterwards holds just those of
// this send.
qint64 TestPrefSuff::sendWithYes(const char *name)
{
    m_boxes->reset();
    m_boxes->answer(QMessageBox::Yes);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button(name), Qt::LeftButton);
    return clock.elapsed();
}

void TestPrefSuff::sendsFilledRowsWithSevenPauses_data()
{
    QTest::addColumn<QString>("sendButton");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<QByteArray>>("frames"); // after the preamble, in hex
    QTest::addColumn<QList<int>>("places");        // of each frame: 0 the payload's, k row k

    // Each frame is 16 bytes. The third is the text length plus one, 06 for the five characters of
    // "02240" and 05 for a four-character code string; the text is padded with zeros up to the 03.
    // The last byte brings the sum of the frame to 0 modulo 256: here the first fifteen add up to
    // 187 hexadecimal, and 87 + 79 = 100.
    const QByteArray prefix = "02 02 06 82 30 32 32 34 30 00 00 00 00 00 03 79";
    const QByteArray suffix = "02 02 06 82 30 32 32 34 31 00 00 00 00 00 03 78";
    const QByteArray a = "02 02 05 82 31 30 36 35 00 00 00 00 00 00 03 a6";
    const QByteArray cr = "02 02 05 82 31 30 31 33 00 00 00 00 00 00 03 ad";
    const QByteArray del = "02 02 05 82 31 31 32 37 00 00 00 00 00 00 03 a7";
    const QByteArray tab = "02 02 05 82 31 30 30 39 00 00 00 00 00 00 03 a8";
    QTest::newRow("prefix, A in row 1")
        << "Command2" << QStringList{"41", "", "", "", "", ""} << QList<QByteArray>{prefix, a}
        << QList<int>{0, 1};
    QTest::newRow("suffix, A in row 1")
        << "Command1" << QStringList{"41", "", "", "", "", ""} << QList<QByteArray>{suffix, a}
        << QList<int>{0, 1};
    QTest::newRow("carriage return in row 2")
        << "Command2" << QStringList{"", "0D", "", "", "", ""} << QList<QByteArray>{prefix, cr}
        << QList<int>{0, 2};
    // Zeros count as unfilled, so three frames go out. Their places 0, 2 and 5 stand for 1, 3 and
    // 6 pauses after the preamble.
    QTest::newRow("rows 2 and 5 filled, 3 and 6 hold zeros")
        << "Command1" << QStringList{"", "0d", "0", "", "41", "00"}
        << QList<QByteArray>{suffix, cr, a} << QList<int>{0, 2, 5};
    QTest::newRow("DEL in row 6, the last place")
        << "Command2" << QStringList{"", "", "", "", "", "7f"} << QList<QByteArray>{prefix, del}
        << QList<int>{0, 6};
    QTest::newRow("all six rows")
        << "Command2" << QStringList{"41", "0d", "9", "7F", "41", "0d"}
        << QList<QByteArray>{prefix, a, cr, tab, del, a, cr} << QList<int>{0, 1, 2, 3, 4, 5, 6};
}

void TestPrefSuff::sendsFilledRowsWithSevenPauses()
{
    QFETCH(QString, sendButton);
    QFETCH(QStringList, typed);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QList<int>, places);
    openWindow();
    for (int row = 1; row <= 6; ++row)
        QTest::keyClicks(box(row), typed.at(row - 1));

    const qint64 took = sendWithYes(qPrintable(sendButton));
    // One pause comes before the payload and one for each of the six rows, filled or not, which
    // makes seven whatever was typed. The upper bound is wide, to allow for a busy machine.
    QVERIFY2(took >= 7 * DecoderFramePauseMs, qPrintable(QString::number(took)));
    QVERIFY2(took < 7 * DecoderFramePauseMs + 2000, qPrintable(QString::number(took)));
    QCOMPARE(m_boxes->seen().size(), 1);

    QList<QByteArray> expected{decoderPreamble()};
    for (const QByteArray &hex : frames)
        expected << QByteArray::fromHex(hex);
    const QString problem = checkReceivedPackets(*m_scanner, expected, 100);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ReceivedPacket> packets = splitPackets(m_scanner->chunks());
    // Empty rows keep their pauses: the frame of row k comes k + 1 pauses after the preamble.
    for (qsizetype i = 1; i < packets.size(); ++i) {
        // Measured from the arrival of the preamble, so the time spent on the question doesn't
        // count. For row 5 the least is six pauses, less the jitter allowed because arrival times,
        // not write times, are compared. There is only a lower bound, since a late frame does no
        // harm here.
        const qint64 after = packets[i].msecs - packets[0].msecs;
        QVERIFY2(after >= (places[i - 1] + 1) * DecoderFramePauseMs - ArrivalJitterMs,
                 qPrintable(QStringLiteral("frame %1 after %2 ms").arg(i).arg(after)));
    }
}

// The send reads the boxes, not a record of typed keys: "41" was typed, but the pasted 42, decimal
// 66, has to go out as "1066".
void TestPrefSuff::sendsWhatAPasteLeftInTheBox()
{
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    QApplication::clipboard()->setText(QStringLiteral("42"));
    box(1)->selectAll();
    QTest::keyClick(box(1), Qt::Key_V, Qt::ControlModifier);
    sendWithYes("Command2");
    const QList<QByteArray> expected = expectedPackets({"02240", "1066"});
    // The bytes may still be on their way when the click returns, so they are awaited before the
    // chunks are split into packets.
    QVERIFY(m_scanner->waitForBytes(totalSize(expected)));
    const QString problem = checkPackets(splitPackets(m_scanner->chunks()), expected);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestPrefSuff::closedPortKeepsThePausesThenSaysNothingWasSent()
{
    // The port is closed before the window opens, and the window still lets the send begin; the
    // notice comes only after the seven pauses have passed.
    m_ric->session().disconnectPort();
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    QTest::keyClicks(box(4), QStringLiteral("0d"));
    const qint64 took = sendWithYes("Command1");
    QVERIFY2(took >= 7 * DecoderFramePauseMs, qPrintable(QString::number(took)));
    QCOMPARE(m_boxes->texts(),
             (QStringList{"Set this suffix to decoder ?",
                          "Nothing was sent: no port is connected. Connect the scanner's port, then send again."}));
    QVERIFY(nothingHappensWithin(100, [&] { return !m_scanner->received().isEmpty(); }));
    // The send switches both buttons off while it runs, so the path on which nothing could be
    // written must switch them on again too.
    QVERIFY(button("Command1")->isEnabled());
    QVERIFY(button("Command2")->isEnabled());
}

void TestPrefSuff::windowWorksDuringASend()
{
    openWindow();
    QTest::keyClicks(box(1), QStringLiteral("41"));
    bool checked = false;
    // The timer is started just before the click and so fires shortly before the third pause ends.
    // That is right ahead of row 2's turn, which comes three pauses after the preamble: a send
    // that read each row only when it got there would pick up the "0d" typed here.
    QTimer::singleShot(3 * DecoderFramePauseMs, this, [&] {
        // Inside the third pause: the window takes input, but neither send button is available,
        // so no second sequence can start in between.
        QTest::keyClicks(box(2), QStringLiteral("0d"));
        QCOMPARE(display(2)->text(), QStringLiteral("\r"));
        QVERIFY(!button("Command1")->isEnabled());
        QVERIFY(!button("Command2")->isEnabled());
        QVERIFY(button("Command4")->isEnabled());
        QVERIFY(button("Command3")->isEnabled());
        checked = true;
    });
    // Returns when the send is over, and the timer above has fired by then, because the send keeps
    // handling events during its pauses.
    sendWithYes("Command2");
    QVERIFY(checked);
    QVERIFY(button("Command1")->isEnabled());
    QVERIFY(button("Command2")->isEnabled());

    // The rows were read when the send began: row 2, filled during it, is not sent.
    const QList<QByteArray> expected = expectedPackets({"02240", "1065"});
    const QString problem = checkReceivedPackets(*m_scanner, expected, 300);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need. The class with
// Q_OBJECT is defined in a source file, not a header, so the moc output has to be included after
// it.
QTEST_MAIN(TestPrefSuff)
#include "tst_prefsuff.moc"
