// Escape closes none of the program's windows: none offers a cancel button, and the scan data
// window would lose its unsaved list, also to a scanner in keyboard mode that sends ESC.
#include "Decoder.h"
#include "LENA.h"
#include "NothingHappens.h"
#include "PREFSUFF.h"
#include "ProgramFixture.h"
#include "RIC.h"
#include "ReceiverStart.h"
#include "RX.h"
#include "VirtualPort.h"
#include "ascii.h"
#include "cut.h"
#include "direct.h"
#include "wmode.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Opens dialogs on a running program and presses Escape in them, checking that they stay visible
// and never emit finished. Each test gets a program started just before it and stopped just after,
// and reaches its session, main window and virtual scanner through the fixture's members. One
// data-driven test builds seven dialogs through factory functions; the other fills the scan data
// window in serial or keyboard mode and also compares its list bytes.
class TestEscapeKey : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noWindowClosesOnEscape_data();
    void noWindowClosesOnEscape();
    void scanDataWindowKeepsItsList_data();
    void scanDataWindowKeepsItsList();

private:
    // Presses Escape on whatever has the focus in the window, and on the window itself.
    static void pressEscape(QDialog &window);
};

void TestEscapeKey::init()
{
    startProgram();
}

void TestEscapeKey::cleanup()
{
    stopProgram();
}

// A focused child may accept the key itself, so the second press goes straight to the dialog,
// whose default handling of Escape is to reject. With no focus, or focus in another window, the
// dialog gets both presses.
void TestEscapeKey::pressEscape(QDialog &window)
{
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused && window.isAncestorOf(focused) ? focused : &window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
}

void TestEscapeKey::noWindowClosesOnEscape_data()
{
    using Make = std::function<QDialog *(ScannerSession &, QWidget *)>;
    QTest::addColumn<Make>("make");
    // The explicit Make is needed: a row value must have exactly the column's type, and a bare
    // lambda has a type of its own.
    QTest::newRow("decoder settings") << Make([](ScannerSession &c, QWidget *p) { return new Decoder(c, p); });
    QTest::newRow("length limits") << Make([](ScannerSession &c, QWidget *p) { return new LENA(c, p); });
    QTest::newRow("cut and truncate") << Make([](ScannerSession &c, QWidget *p) { return new cut(c, p); });
    QTest::newRow("prefix and suffix") << Make([](ScannerSession &c, QWidget *p) { return new PREFSUFF(c, p); });
    QTest::newRow("direct command") << Make([](ScannerSession &c, QWidget *p) { return new direct(c, p); });
    QTest::newRow("working mode page") << Make([](ScannerSession &c, QWidget *p) { return new wmode(c, p); });
    QTest::newRow("ascii table") << Make([](ScannerSession &, QWidget *p) { return new ascii(p); });
}

void TestEscapeKey::noWindowClosesOnEscape()
{
    using Make = std::function<QDialog *(ScannerSession &, QWidget *)>;
    QFETCH(Make, make);
    // The main window is the parent, but the unique_ptr deletes the dialog first, at the end of
    // the test and before cleanup stops the program.
    std::unique_ptr<QDialog> window(make(m_ric->session(), m_ric.get()));
    QSignalSpy finished(window.get(), &QDialog::finished);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    pressEscape(*window);
    QVERIFY(nothingHappensWithin(50, [&] { return !window->isVisible() || finished.count() > 0; }));
}

void TestEscapeKey::scanDataWindowKeepsItsList_data()
{
    QTest::addColumn<RX::Mode>("mode");
    QTest::newRow("serial mode") << RX::Mode::Serial;
    QTest::newRow("keyboard mode") << RX::Mode::Keyboard;
}

void TestEscapeKey::scanDataWindowKeepsItsList()
{
    QFETCH(RX::Mode, mode);
    RX rx(m_ric->session(), mode, m_dev->path(), m_ric.get());
    QSignalSpy finished(&rx, &QDialog::finished);
    rx.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rx));
    QWidget *text1 = rx.findChild<QWidget *>(QStringLiteral("Text1"));
    QVERIFY(text1);
    QByteArray expected;
    if (mode == RX::Mode::Serial) {
        QVERIFY(waitForReceiverStart(rx));
        // An entry must be in the list before Escape, or there would be nothing to lose. The sent
        // "123\r" is listed as "123\r\n".
        QVERIFY(m_scanner->send("123\r"));
        QTRY_COMPARE(rx.entryCount(), 1);
        expected = "123\r\n";
        pressEscape(rx);
        // More codes still come in: the receiver was not stopped either.
        QVERIFY(m_scanner->send("456\r"));
        QTRY_COMPARE(rx.entryCount(), 2);
        expected += "456\r\n";
    } else {
        // The scanner types a code with ESC as prefix and suffix; the text box gets every key.
        text1->setFocus();
        // The keys are ESC, 1, 2, 3, ESC, Return, yet the expected bytes are "123\r\n": neither
        // ESC may end up in the list.
        QTest::keyClick(text1, Qt::Key_Escape);
        QTest::keyClicks(text1, QStringLiteral("123"));
        QTest::keyClick(text1, Qt::Key_Escape);
        QTest::keyClick(text1, Qt::Key_Return);
        pressEscape(rx);
        expected = "123\r\n";
    }
    QVERIFY(rx.isVisible());
    QCOMPARE(finished.count(), 0);
    // The fallback text matches neither expected value, so an absent list fails the comparison.
    QCOMPARE(rx.listBytes().value_or("<none>"), expected);
}

QTEST_MAIN(TestEscapeKey)
#include "tst_escapekey.moc"
