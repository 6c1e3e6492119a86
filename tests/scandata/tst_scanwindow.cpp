#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "PortEnumerator.h"
#include "ProgramFixture.h"
#include "RIC.h"
#include "ReceiverStart.h"
#include "RX.h"
#include "SerialLink.h"
#include "VirtualPort.h"
#include "WidgetActions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace {

const QString ComReminder = QStringLiteral("Be sure that scanner is set in VCOM or RS232 mode");
const QString KeyboardReminder = QStringLiteral("Be sure that scanner is set in USB HID-KBW mode");
const QString AppendQuestion = QStringLiteral("Append to file DATA.TXT file ?");
const QString DeleteQuestion = QStringLiteral("Delete file DATA.TXT file ?");

// Text1: the received list in serial mode, the text box the scanner types into in keyboard mode.
QAbstractItemView *serialList(RX &rx)
{
    return rx.findChild<QAbstractItemView *>(QStringLiteral("Text1"));
}

QPlainTextEdit *typedList(RX &rx)
{
    return rx.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
}

QString shownText(RX &rx)
{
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
    QWidget *text1 = rx.findChild<QWidget *>(QStringLiteral("Text1"));
    const QString before = shownText(rx);
    QTest::keyClicks(text1, "9");
    QTest::keyClick(text1, Qt::Key_Return);
    return shownText(rx) == before;
}

} // namespace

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
    void clearList();

    void appendSerialEntryTwice();
    void appendTypedList_data();
    void appendTypedList();
    void appendEmptyListLeavesFileAlone();
    void appendAnsweredNoWritesNothing();
    void appendToUnwritableFolderSaysWhy();
    void deleteAsksFirst();
    void deleteFailureSaysWhy();
    void appendRefusesCharactersOutsideLatin1();

    void rxDataComRefusedWhenNotConnected();
    void rxDataComFlushesAroundSerialWindow();
    void rxDataKeyboardOpensWithoutConnection();
    void reopeningShowsAnEmptyList();

private:
    std::unique_ptr<RX> openWindow(RX::Mode mode, const QString &folder = {});
    // Runs action on the scan data window once it is the active modal window; it must close it.
    void whenOpened(std::function<void(RX &)> action);

    std::unique_ptr<ModalWatcher> m_windows;
};

void TestScanWindow::init()
{
    startProgram(Start::NotConnected);
    m_windows = std::make_unique<ModalWatcher>();
}

void TestScanWindow::cleanup()
{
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
    QTest::newRow("line feed arriving alone after the CR")
        << QList<QByteArray>{"123\r", "\n", "4\r\n"} << QByteArray("123\r\n4\r\n")
        << QStringLiteral("123\n4\n");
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
    QVERIFY(waitForReceiverStart(*rx));
    for (const QByteArray &bytes : writes) {
        QSignalSpy arrived(&m_ric->session().link(), &SerialLink::readyRead);
        QVERIFY(m_scanner->send(bytes));
        QTRY_VERIFY(!arrived.isEmpty());
        QCOMPARE(m_ric->session().link().waitingCount(), 0);
    }
    QTRY_COMPARE(rx->listBytes().value_or("<none>").toHex(' '), entries.toHex(' '));
    QTRY_COMPARE(shownText(*rx), shown);
    QCOMPARE(rx->entryCount(), int(entries.count('\n')));
    QVERIFY(ignoresTyping(*rx));
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestScanWindow::serialListTakesTheTextBoxPlace()
{
    connectToScanner();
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
    QSignalSpy inserted(serialList(*rx)->model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(m_scanner->send("1\r\n2\r\n3\r\n"));
    QTRY_COMPARE(shownRows(*rx, "Text1"), (QStringList{"1", "2", "3"}));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
}

void TestScanWindow::receiverStartsAfterTimer1()
{
    connectToScanner();
    QElapsedTimer sinceOpening;
    sinceOpening.start();
    auto rx = openWindow(RX::Mode::Serial);
    auto *timer1 = rx->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer1 && timer1->isSingleShot() && timer1->isActive());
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
    QByteArray expected;
    if (!beforeStart) {
        QVERIFY(m_scanner->send("1\r\n"));
        QTRY_COMPARE(rx->entryCount(), 1);
        expected = "1\r\n";
    }
    if (how == "quit") {
        click(*rx, "Command3");
    } else {
        QCloseEvent request;
        QApplication::sendEvent(rx->windowHandle(), &request);
    }
    QVERIFY(!rx->isVisible());

    QVERIFY(m_scanner->send("2\r\n"));
    // The bytes stay in the port for the opener to flush; the window no longer takes them, not
    // even once its start delay has passed.
    QTRY_COMPARE(m_ric->session().link().waitingCount(), 3);
    QVERIFY(nothingHappensWithin(RX::StartDelayMs + 50, [&] {
        return m_ric->session().link().waitingCount() != 3 || rx->entryCount() != int(expected.count('\n'));
    }));
    QCOMPARE(rx->listBytes().value_or("<none>"), expected);
    QCOMPARE(rx->entryCount(), int(expected.count('\n')));
}

void TestScanWindow::keyboardModeTypesAndDiscardsPortInput()
{
    connectToScanner();
    auto rx = openWindow(RX::Mode::Keyboard);
    QCOMPARE(rx->windowTitle(), QString::fromLatin1(RX::KeyboardCaption));
    QVERIFY(waitForReceiverStart(*rx));
    QSignalSpy arrived(&m_ric->session().link(), &SerialLink::readyRead);
    QVERIFY(m_scanner->send("999\r\n"));
    QTRY_VERIFY(!arrived.isEmpty());
    // Read as it arrived, and thrown away.
    QCOMPARE(m_ric->session().link().waitingCount(), 0);
    QCOMPARE(shownText(*rx), QString());

    // The scanner as a keyboard: its Enter is a line break, stored as CR LF.
    QPlainTextEdit *text1 = typedList(*rx);
    QVERIFY(!text1->isReadOnly());
    QTest::keyClicks(text1, "12");
    QTest::keyClick(text1, Qt::Key_Return);
    QTest::keyClicks(text1, "34");
    QCOMPARE(rx->listBytes().value_or("<none>"), QByteArray("12\r\n34"));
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
    QCOMPARE(fileBytes(path).toHex(' '), QByteArray("31 32 33 0d 0d 0a"));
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

void TestScanWindow::appendTypedList_data()
{
    QTest::addColumn<QStringList>("codes"); // typed, each followed by Enter except where noted
    QTest::addColumn<bool>("lastEnter");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("one code with Enter") << QStringList{"123"} << true << QByteArray("123\r\r\n");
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

    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    click(*rx, "Command1");
    QCOMPARE(m_boxes->seen().size(), 2);
    const MessageBoxAnswerer::Seen notice = m_boxes->seen().at(1);
    QVERIFY2(notice.text.startsWith("DATA.TXT could not be written: "), qPrintable(notice.text));
    QVERIFY2(notice.text.contains("Not a directory", Qt::CaseInsensitive), qPrintable(notice.text));
    QCOMPARE(notice.title, QStringLiteral("VARNOX"));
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
    QCOMPARE(m_boxes->texts(), (QStringList{DeleteQuestion, DeleteQuestion, DeleteQuestion}));
    QCOMPARE(m_boxes->seen().first().title, QString());
    QVERIFY(std::all_of(m_boxes->seen().cbegin(), m_boxes->seen().cend(),
                        [](const auto &s) { return s.expected; }));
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
    typedList(*rx)->insertPlainText(QStringLiteral("12\u20ac"));
    m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    click(*rx, "Command1");
    QCOMPARE(m_boxes->texts(),
             (QStringList{AppendQuestion,
                          "The list holds characters that DATA.TXT cannot store; nothing was written."}));
    QVERIFY(!QFile::exists(QDir(m_data->path()).filePath("DATA.TXT")));
    QCOMPARE(shownText(*rx), QStringLiteral("12\u20ac"));
}

void TestScanWindow::rxDataComRefusedWhenNotConnected()
{
    whenOpened([](RX &rx) { rx.close(); });
    m_boxes->answer(QMessageBox::Ok);
    m_boxes->answer(QMessageBox::Ok);
    click(*m_ric, "Command19");
    QCOMPARE(m_boxes->texts(), (QStringList{ComReminder, "Connect Com port first"}));
    QCOMPARE(m_boxes->seen().at(1).title, QStringLiteral("VARNOX"));
    QVERIFY(nothingHappensWithin(50, [&] { return m_windows->openedCount() > 0; }));
}

void TestScanWindow::rxDataComFlushesAroundSerialWindow()
{
    connectToScanner();
    // Left over from before: the window must not show it.
    QVERIFY(m_scanner->send("stale\r\n"));
    QTRY_COMPARE(m_ric->session().link().waitingCount(), 7);

    QString caption;
    bool readOnly = false;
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
        click(rx, "Command3");
        // Sent as the window goes: it stays in the port until the opener flushes.
        m_scanner->send("late\r\n");
        (void)QTest::qWaitFor([&] { return m_ric->session().link().waitingCount() == 6; }, 5000); // checked below
        waitingAfterQuit = m_ric->session().link().waitingCount();
    });
    m_boxes->answer(QMessageBox::Ok);
    click(*m_ric, "Command19");

    QCOMPARE(m_windows->openedCount(), 1);
    QCOMPARE(m_boxes->texts(), QStringList{ComReminder});
    QCOMPARE(caption, QStringLiteral("SCANNING DATA AND REPORTS COM MODE"));
    QVERIFY(readOnly);
    QCOMPARE(afterStart, QByteArray());
    QCOMPARE(received, QByteArray("123\r\n"));
    QCOMPARE(waitingAfterQuit, 6);
    QCOMPARE(m_ric->session().link().waitingCount(), 0);
    QVERIFY(m_ric->session().isConnected());
}

void TestScanWindow::rxDataKeyboardOpensWithoutConnection()
{
    QString caption;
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
        atOpening << rx.listBytes().value_or("<none>") + shownText(rx).toLatin1();
        if (!waitForReceiverStart(rx))
            atOpening << "<the receiver did not start>"; // checked below
        m_scanner->send("123\r\n");
        (void)QTest::qWaitFor([&] { return rx.entryCount() == 1; }, 5000); // checked below
        click(rx, "Command3");
    };
    for (int opening = 0; opening < 2; ++opening) {
        whenOpened(receiveOneAndQuit);
        m_boxes->answer(QMessageBox::Ok);
        click(*m_ric, "Command19");
    }
    QCOMPARE(m_windows->openedCount(), 2);
    QCOMPARE(atOpening, (QList<QByteArray>{QByteArray(), QByteArray()}));
}

QTEST_MAIN(TestScanWindow)
#include "tst_scanwindow.moc"
