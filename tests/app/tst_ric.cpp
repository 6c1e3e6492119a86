/*
 * Drives the main window through its own widgets while a virtual serial port stands in for the
 * scanner, and checks both sides: what the window shows and what the far end of the port sees. A
 * test first arranges the ports and the sysfs data, then opens the window, clicks its buttons and
 * compares the list, the indicator colour and the session. System port names and the port folder's
 * entries together make up the list, so changing either one and waiting or calling ListComPorts()
 * exercises the refresh. Message boxes are collected along the way, so tests can also show that no
 * error came up. The later tests take the device away and bring it back, under its old name or a
 * new one, and expect the session to take it up again without a click.
 */
#include "RIC.h"

#include "FakeSysfs.h"
#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "ProcessCpu.h"
#include "ProgramFixture.h"
#include "WidgetActions.h"
#include "wmode.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Timers with an interval registered for an object and everything under it. Zero timers, such as
// a list view's deferred layout after its items changed, fire once and poll nothing.
int registeredTimers(QObject *root)
{
    // instance() without an argument is the dispatcher of the calling thread, so the timers of
    // objects living in other threads are not counted.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // findChildren() descends the whole tree but leaves out the root itself, which is why the root
    // is added by hand below.
    QObjectList objects = root->findChildren<QObject *>();
    objects.prepend(root);
    int count = 0;
    for (QObject *object : std::as_const(objects)) {
        for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(object))
            count += timer.interval > 0 ? 1 : 0;
    }
    return count;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, a slot with a matching _data
// slot once per row. QObject has to stay the first base class, as moc requires. The ports, the
// window and the collected message boxes come from the privately inherited fixture.
class TestRic : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void startsNotConnectedWithThePortList();

    void connectOpensThePort();
    void connectFailureShowsComPortError_data();
    void connectFailureShowsComPortError();
    void connectWhileConnectedDoesNothing();
    void typedPortNameIsUsed();
    void disconnectInEitherState();

    void listComPortsKeepsOrderAndRebuilds();
    void listComPortsWithoutPortsLeavesEmptyText();
    void rebuiltListKeepsTheChosenPort_data();
    void rebuiltListKeepsTheChosenPort();

    void quitClosesWaitsAndEnds();
    void hungUpDeviceHandsThePortOver();
    void idleWhileConnected();

    void indicatorTellsTheStateInWords();
    void portListFollowsThePorts_data();
    void portListFollowsThePorts();
    void portListStaysPutWhileConnected();
    void portListTellsEachPortsDevice();
    void windowAndEngineKnowTheSameDevice();
    void vanishedPortIsTakenBackWhenItComesBack_data();
    void vanishedPortIsTakenBackWhenItComesBack();

private:
    // The colour the indicator shows, as 0x00BBGGRR.
    quint32 colour();
    // Looks the list up in the window on each call, so it may be used only after openMainWindow().
    QComboBox *combo() { return m_ric->findChild<QComboBox *>(QStringLiteral("Combo1")); }
    QStringList items();

};

// Runs before each test and each data row. No window is opened here, because several tests must
// first set m_systemPorts or m_ttyClassDir, or remove the scanner's link, so that the window finds
// them so when it starts.
void TestRic::init()
{
    startProgram(Start::NoWindow);
}

// QtTest calls this after a failed test too, so the next row starts from a fresh program.
void TestRic::cleanup()
{
    stopProgram();
}

quint32 TestRic::colour()
{
    // Packs red into the lowest byte: pure red gives 255, the not connected colour, and a green of
    // 192 gives 192 << 8 = 0xC000, the connected one.
    const QColor c = m_ric->findChild<QLabel *>(QStringLiteral("Label1"))->palette().color(QPalette::Window);
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QStringList TestRic::items()
{
    QStringList all;
    for (int i = 0; i < combo()->count(); ++i)
        all << combo()->itemText(i);
    return all;
}

void TestRic::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    // geometry() is relative to the button's parent widget, so rows with the same position do not
    // imply buttons lying on top of each other.
    QTest::newRow("Connect") << "Command1" << "Connect" << QRect(88, 48, 121, 93);
    QTest::newRow("Disconnect") << "Command2" << "Disconnect" << QRect(216, 48, 121, 93);
    QTest::newRow("Quit") << "Command3" << "Quit" << QRect(8, 28, 153, 113);
    QTest::newRow("keyboard") << "Command33" << "RX Data Keyboard" << QRect(8, 28, 157, 113);
    QTest::newRow("serial") << "Command19" << "RX Data Com" << QRect(8, 28, 157, 113);
    QTest::newRow("working mode") << "Command87" << "Working mode setup" << QRect(8, 28, 153, 113);
    QTest::newRow("decoder") << "Command88" << "Decoder setting" << QRect(8, 28, 153, 113);
}

void TestRic::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    openMainWindow();
    QCOMPARE(m_ric->windowTitle(), QStringLiteral("VARNOX  MANAGER (TELVORANIX)"));
    QCOMPARE(m_ric->size(), QSize(722, 339));
    auto *button = m_ric->findChild<QToolButton *>(name);
    // The checks below dereference the button, so a name that is not found has to end the test
    // here.
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->geometry(), geometry);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!button->icon().isNull());
}

void TestRic::startsNotConnectedWithThePortList()
{
    // System ports come ahead of those from the port folder, and the first entry is chosen: ttyS0
    // is row 0 and current, ttyV0 is row 1.
    m_systemPorts = {QStringLiteral("ttyS0")};
    openMainWindow();
    QCOMPARE(colour(), 255u);
    QVERIFY(combo()->isEnabled());
    QVERIFY(combo()->isEditable());
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyS0"));
    QCOMPARE(combo()->itemText(1), QStringLiteral("ttyV0"));
    QVERIFY(!m_ric->session().link().isOpen());
}

void TestRic::connectOpensThePort()
{
    openMainWindow();
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    click(*m_ric, "Command1");
    // Compared without waiting: the port is open and the indicator changed by the time the click
    // returns.
    QCOMPARE(colour(), 0xC000u);
    QVERIFY(!combo()->isEnabled());
    QVERIFY(m_scanner->isOpenedByPeer());
    // Baud rate and framing are read at the far end of the port, so they show what really reached
    // the device and not what the window believes it set.
    QCOMPARE(m_scanner->baudRate(), 9600);
    QVERIFY(m_scanner->isRaw8N1());
    QVERIFY(m_boxes->seen().isEmpty());
    // Connect stays available; a second press is harmless.
    QVERIFY(m_ric->findChild<QToolButton *>(QStringLiteral("Command1"))->isEnabled());
}

void TestRic::connectFailureShowsComPortError_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<bool>("held");
    // The first five rows name no port that could be opened, either because it is missing or
    // because the text is no port name. The last row names the existing port, which fails for the
    // sole reason that someone else has it open.
    QTest::newRow("missing port") << "ttyV9" << false;
    QTest::newRow("empty text") << "" << false;
    QTest::newRow("three characters") << "tty" << false;
    QTest::newRow("path in the name") << "tty/../../etc/passwd" << false;
    QTest::newRow("dot name") << "tty.." << false;
    QTest::newRow("held by another port") << "ttyV0" << true;
}

void TestRic::connectFailureShowsComPortError()
{
    QFETCH(QString, portText);
    QFETCH(bool, held);
    openMainWindow();
    // QSerialPort opens with exclusive access, so as long as this object has the port open the
    // window's own attempt is refused.
    QSerialPort holder(m_scanner->linkPath());
    if (held)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    combo()->setEditText(portText);

    MessageBoxAnswerer::Seen box;
    // A failed check inside the helper returns from the helper alone. Without the
    // currentTestFailed() test that follows, this function would run on with a state that was
    // never reached.
    pressConnectExpectingComPortError(box);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(colour(), 255u);
    QVERIFY(combo()->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());

    // A second attempt is possible once the port is free and named.
    holder.close();
    combo()->setEditText(m_scanner->linkName());
    click(*m_ric, "Command1");
    QCOMPARE(colour(), 0xC000u);
    // Still the one box of the failed attempt: the successful one added none.
    QCOMPARE(m_boxes->seen().size(), 1);
}

void TestRic::connectWhileConnectedDoesNothing()
{
    openMainWindow();
    click(*m_ric, "Command1");
    QCOMPARE(colour(), 0xC000u);
    // Even a port text that would fail is not looked at again.
    combo()->setEditText(QStringLiteral("ttyV9"));
    // No ttyV9 exists here, so a second attempt to open would show up as an error box or a red
    // indicator.
    click(*m_ric, "Command1");
    QCOMPARE(colour(), 0xC000u);
    QVERIFY(m_ric->session().link().isOpen());
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestRic::typedPortNameIsUsed()
{
    // Lives on the stack for the whole test, since the port must still exist when its far end is
    // asked at the end.
    VirtualPort typed(m_dev->path(), QStringLiteral("ttyV7"));
    openMainWindow();
    // setEditText() changes the field but not the list's current index. A Connect that went by the
    // index would open the scanner's port, which the last check rules out.
    combo()->setEditText(QStringLiteral("ttyV7"));
    click(*m_ric, "Command1");
    QCOMPARE(colour(), 0xC000u);
    QVERIFY(typed.isOpenedByPeer());
    QVERIFY(!m_scanner->isOpenedByPeer());
}

void TestRic::disconnectInEitherState()
{
    openMainWindow();
    // Disconnect without a connection must change nothing: same colour, list still enabled, no
    // box.
    click(*m_ric, "Command2");
    QCOMPARE(colour(), 255u);
    QVERIFY(combo()->isEnabled());

    click(*m_ric, "Command1");
    QVERIFY(m_scanner->isOpenedByPeer());
    click(*m_ric, "Command2");
    QCOMPARE(colour(), 255u);
    QVERIFY(combo()->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());
    // The window's own side is closed at once, but the far end may notice a little later, so this
    // one is polled.
    QTRY_VERIFY(!m_scanner->isOpenedByPeer());
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestRic::listComPortsKeepsOrderAndRebuilds()
{
    // Deliberately not in alphabetical order: COM3 ahead of COM1 shows that the list keeps the
    // order it is given.
    m_systemPorts = {QStringLiteral("COM3"), QStringLiteral("COM1")};
    openMainWindow();
    const QStringList expected{"COM3", "COM1", "ttyV0"};
    QCOMPARE(items(), expected);
    QCOMPARE(combo()->currentText(), QStringLiteral("COM3"));

    // A rebuild with unchanged ports must replace the entries; appending them would give six
    // instead of three.
    m_ric->ListComPorts();
    QCOMPARE(items(), expected);

    // Both sources shrink: ttyV0 leaves the folder and COM3 the system ports. COM3 was the chosen
    // port, so the choice falls to the first one left, COM1.
    m_scanner->removeLink();
    m_systemPorts.removeFirst();
    m_ric->ListComPorts();
    QCOMPARE(items(), QStringList{"COM1"});
    QCOMPARE(combo()->currentText(), QStringLiteral("COM1"));
}

void TestRic::listComPortsWithoutPortsLeavesEmptyText()
{
    m_scanner->removeLink();
    openMainWindow();
    QCOMPARE(combo()->count(), 0);
    QCOMPARE(combo()->currentText(), QString());
    // With no port to choose, an explicit rebuild empties the field even when something was typed
    // into it.
    combo()->setEditText(QStringLiteral("typed"));
    m_ric->ListComPorts();
    QCOMPARE(combo()->currentText(), QString());

    // The answer is set up before the click, so that it is in place when the box appears.
    m_boxes->answer(QMessageBox::Ok);
    click(*m_ric, "Command1");
    QCOMPARE(m_boxes->texts(), QStringList{"Com Port Error"});
    QCOMPARE(colour(), 255u);
}

void TestRic::rebuiltListKeepsTheChosenPort_data()
{
    QTest::addColumn<bool>("workingMode"); // the list is rebuilt on leaving the page; else refreshed
    QTest::addColumn<bool>("chosenStays"); // ttyV0 is still there when the list is rebuilt
    QTest::newRow("refresh, the chosen port listed") << false << true;
    QTest::newRow("refresh, the chosen port gone") << false << false;
    QTest::newRow("Working mode setup, the chosen port listed") << true << true;
    QTest::newRow("Working mode setup, the chosen port gone") << true << false;
}

// Another scanner's port comes first: a rebuilt list must not put Connect on it.
void TestRic::rebuiltListKeepsTheChosenPort()
{
    QFETCH(bool, workingMode);
    QFETCH(bool, chosenStays);
    m_systemPorts = {QStringLiteral("ttyS4")};
    openMainWindow();
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as the start of another macro argument.
    QCOMPARE(items(), (QStringList{"ttyS4", "ttyV0"}));
    // Either way ttyV0, the second entry, ends up chosen. A rebuild that simply took the first
    // entry would then land on ttyS4 and be caught.
    if (workingMode)
        connectToScanner();
    else
        combo()->setCurrentIndex(1);
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    if (!chosenStays)
        m_scanner->removeLink();

    if (workingMode) {
        // The page is modal and the click returns only after it closes, so what closes it must be
        // set up beforehand. Checking done() matters: had the page never opened, the list would
        // not have been rebuilt and the rows with the port still listed would pass without testing
        // anything.
        WhenModal<wmode> page([](wmode &shown) { shown.close(); });
        click(*m_ric, "Command87");
        QVERIFY(page.done());
    } else {
        m_ric->ListComPorts();
    }
    // With ttyV0 gone the first remaining port, ttyS4, is chosen.
    QCOMPARE(items(), chosenStays ? (QStringList{"ttyS4", "ttyV0"}) : QStringList{"ttyS4"});
    QCOMPARE(combo()->currentText(), chosenStays ? QStringLiteral("ttyV0") : QStringLiteral("ttyS4"));
}

void TestRic::quitClosesWaitsAndEnds()
{
    openMainWindow();
    click(*m_ric, "Command1");
    QVERIFY(m_scanner->isOpenedByPeer());
    QSignalSpy ended(m_ric.get(), &RIC::programEnded);

    bool handledDuringWait = false;
    // Fires 300 ms into the wait of at least 1000 ms that the Quit click goes through. It can run
    // there only if the wait keeps handling events, and by then the port must already be closed. A
    // failed check returns from the lambda alone but leaves handledDuringWait false, so the test
    // fails below as well.
    QTimer::singleShot(300, this, [&] {
        QVERIFY(!m_scanner->isOpenedByPeer());
        handledDuringWait = true;
    });
    QElapsedTimer clock;
    clock.start();
    click(*m_ric, "Command3");
    QVERIFY(clock.elapsed() >= 1000);
    // Exactly one signal: the end of the program must be announced neither twice nor before the
    // click has returned without it.
    QCOMPARE(ended.count(), 1);
    QVERIFY(handledDuringWait);
    QVERIFY(!m_ric->session().link().isOpen());
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestRic::hungUpDeviceHandsThePortOver()
{
    openMainWindow();
    click(*m_ric, "Command1");
    QCOMPARE(colour(), 0xC000u);

    m_scanner->hangUp();
    // The hang-up reaches the session through the event loop, hence the polling.
    QTRY_COMPARE(colour(), 255u);
    QVERIFY(combo()->isEnabled());
    QVERIFY(!m_ric->session().link().isOpen());

    // A hung-up descriptor keeps reporting itself as ready, so a notifier left active on it would
    // spin. That would cost about 1000 ms of CPU in this window, against a bound of 200.
    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(1000); // the window over which CPU time is measured
    QVERIFY2(processCpuMs() - cpuBefore < 200, "a hung-up device keeps the program busy");

    // The device comes back under the same name: Connect works again.
    m_scanner.reset();
    // The reset before this is needed: make_unique would otherwise create the new port before the
    // assignment destroys the old one, and both would use the same name at once.
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    m_ric->ListComPorts();
    click(*m_ric, "Command1");
    QCOMPARE(colour(), 0xC000u);
    QVERIFY(m_scanner->isOpenedByPeer());
}

void TestRic::idleWhileConnected()
{
    openMainWindow();
    click(*m_ric, "Command1");
    // Idle is what follows the connection: the measured 2 s start a moment after it.
    QTest::qWait(100);
    // The bound of 400 ms in 2000 ms is a fifth of one core, which leaves room for a slow machine
    // and still catches a busy loop.
    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(2000);
    // Loose bound: a polling or spinning main window would use the whole core.
    QVERIFY2(processCpuMs() - cpuBefore < 400,
             qPrintable(QStringLiteral("%1 ms CPU in 2 s").arg(processCpuMs() - cpuBefore)));
}

void TestRic::indicatorTellsTheStateInWords()
{
    openMainWindow();
    auto *indicator = m_ric->findChild<QLabel *>(QStringLiteral("Label1"));
    // Asks for the label the way a screen reader does, since the words are nowhere in its visible
    // text.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(indicator);
    QVERIFY(reader);

    // Compares the spoken name, the painted colour and the colour the window reports, so that the
    // three cannot drift apart. A failed comparison leaves the lambda only, so its callers check
    // currentTestFailed().
    const auto expectState = [&](const QString &words, quint32 shown) {
        QCOMPARE(reader->text(QAccessible::Name), words);
        QCOMPARE(colour(), shown);
        QCOMPARE(m_ric->indicatorColour(), shown);
        QCOMPARE(indicator->text(), QString()); // colour only on screen
    };
    expectState(QStringLiteral("Not connected"), 255u);
    if (QTest::currentTestFailed())
        return;
    click(*m_ric, "Command1");
    expectState(QStringLiteral("Connected"), 0xC000u);
    if (QTest::currentTestFailed())
        return;
    m_scanner->hangUp();
    QTRY_VERIFY(!m_ric->session().isConnected());
    // Same colour as plain not connected: the waiting state can be told apart by its words alone.
    expectState(QStringLiteral("Not connected: waiting for ttyV0 to come back"), 255u);
    // Disconnect also ends the wait for the port, and the words fall back to the plain ones.
    click(*m_ric, "Command2");
    expectState(QStringLiteral("Not connected"), 255u);
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestRic::portListFollowsThePorts_data()
{
    QTest::addColumn<bool>("withScanner"); // ttyV0 is there at the start
    QTest::addColumn<QString>("typed");    // typed into the list first, when not empty
    QTest::addColumn<bool>("adds");        // ttyV1 appears; otherwise ttyV0 goes
    QTest::addColumn<QStringList>("expectedItems");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("a port appears, the chosen one stays chosen")
        << true << QString() << true << QStringList{"ttyS0", "ttyV0", "ttyV1"} << "ttyS0";
    QTest::newRow("a port appears, the typed text stays")
        << true << "ttyQ5" << true << QStringList{"ttyS0", "ttyV0", "ttyV1"} << "ttyQ5";
    QTest::newRow("the chosen port goes, its name stays in the field")
        << true << "ttyV0" << false << QStringList{"ttyS0"} << "ttyV0";
    QTest::newRow("the first port of an empty list is chosen")
        << false << QString() << true << QStringList{"ttyV1"} << "ttyV1";
}

void TestRic::portListFollowsThePorts()
{
    QFETCH(bool, withScanner);
    QFETCH(QString, typed);
    QFETCH(bool, adds);
    QFETCH(QStringList, expectedItems);
    QFETCH(QString, expectedText);

    // Without the scanner no system port is set either, so the list starts out empty for the last
    // row.
    if (withScanner)
        m_systemPorts = {QStringLiteral("ttyS0")};
    else
        m_scanner->removeLink();
    openMainWindow();
    if (!typed.isEmpty()) {
        // Keys are inserted at the cursor, so the preselected text has to go first; otherwise
        // ttyQ5 would be added to ttyS0.
        combo()->lineEdit()->clear();
        QTest::keyClicks(combo()->lineEdit(), typed);
    }
    // Only the focused field's blinking cursor would run a timer.
    m_ric->findChild<QWidget *>(QStringLiteral("Command2"))->setFocus();
    // The starting point for the same check at the end: with no interval timer running, a list
    // that still follows the ports cannot be polling for them through a Qt timer of the window.
    QTRY_COMPARE(registeredTimers(m_ric.get()), 0);

    std::unique_ptr<VirtualPort> added;
    if (adds)
        added = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV1"));
    else
        m_scanner->removeLink();
    QTRY_COMPARE_WITH_TIMEOUT(items(), expectedItems, 500);
    // Unlike a rebuild by ListComPorts(), this refresh leaves the field's text alone, even when
    // the port it names has gone.
    QCOMPARE(combo()->currentText(), expectedText);
    QVERIFY(combo()->isEnabled());
    QCOMPARE(registeredTimers(m_ric.get()), 0);
}

void TestRic::portListStaysPutWhileConnected()
{
    openMainWindow();
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());

    VirtualPort added(m_dev->path(), QStringLiteral("ttyV1"));
    // The predicate tells of an unwanted change. Its 700 ms outlast the 500 ms that
    // portListFollowsThePorts() allows a free list, so a list that did follow would be caught.
    QVERIFY(nothingHappensWithin(
        700, [&] { return items() != QStringList{"ttyV0"} || combo()->isEnabled(); }));
    QCOMPARE(items(), QStringList{"ttyV0"});
    QVERIFY(!combo()->isEnabled());

    // Once the user may pick a port again the list catches up, the connected port still chosen.
    click(*m_ric, "Command2");
    // No waiting here: the list must have caught up by the time the Disconnect click returns.
    QCOMPARE(items(), (QStringList{"ttyV0", "ttyV1"}));
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestRic::portListTellsEachPortsDevice()
{
    FakeSysfs sysfs;
    QVERIFY(sysfs.isValid());
    // The entry is filed under the name of the tty the link leads to, not under ttyV0, hence
    // ttyNameOf().
    QVERIFY(sysfs.addUsbDevice(FakeSysfs::ttyNameOf(m_scanner->linkPath()),
                               {QStringLiteral("1-1.2"), QStringLiteral("SN0042")}));
    // Must be set before the window opens, as the window gets its device descriptions from there.
    m_ttyClassDir = sysfs.ttyClassDir();
    m_systemPorts = {QStringLiteral("ttyS0")};
    openMainWindow();

    // What a pointer resting on an item, and a screen reader on it, are told.
    const auto told = [this](int row) {
        return QStringList{combo()->itemText(row), combo()->itemData(row, Qt::ToolTipRole).toString(),
                           combo()->itemData(row, Qt::AccessibleDescriptionRole).toString()};
    };
    QCOMPARE(combo()->count(), 2);
    // ttyS0 has no entry in the fake sysfs, so its tooltip and description stay empty.
    QCOMPARE(told(0), (QStringList{"ttyS0", QString(), QString()}));
    const QString scanner = QStringLiteral("Acme Hand Scanner, serial number SN0042");
    QCOMPARE(told(1), (QStringList{"ttyV0", scanner, scanner}));
    // The view's accessible children are its rows, so child(1) is ttyV0. This checks that the
    // description really reaches a screen reader and is not merely stored in the item.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(combo()->view());
    QVERIFY(list && list->child(1));
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("ttyV0"));
    QCOMPARE(list->child(1)->text(QAccessible::Description), scanner);

    // A port plugged in later is told of as the list follows: its device node appears once sysfs
    // knows it, as the kernel does it.
    QTemporaryDir staging;
    // Created in a folder the window does not look at, then renamed into the port folder once its
    // sysfs entry exists. Created there directly, it could be listed before its description was
    // known.
    VirtualPort cable(staging.path(), QStringLiteral("ttyV1"));
    FakeSysfs::UsbDevice device{QStringLiteral("1-1.3"), std::nullopt, QStringLiteral("Cables Inc"),
                                QStringLiteral("Serial Cable")};
    QVERIFY(sysfs.addUsbDevice(FakeSysfs::ttyNameOf(cable.linkPath()), device));
    QVERIFY(QFile::rename(cable.linkPath(), QDir(m_dev->path()).filePath(QStringLiteral("ttyV1"))));
    QTRY_COMPARE(combo()->count(), 3);
    // The text is built from manufacturer, product and serial number; this device has no serial
    // number, so that part is left out altogether.
    QCOMPARE(told(2), (QStringList{"ttyV1", "Cables Inc Serial Cable", "Cables Inc Serial Cable"}));
    QCOMPARE(told(1), (QStringList{"ttyV0", scanner, scanner}));
}

// The window lists what its engine offers, from the enumerator it was given: the device the list
// tells of is the one the session connects to and waits for, and a scanner back under another
// name is known by what sysfs says of it.
void TestRic::windowAndEngineKnowTheSameDevice()
{
    FakeSysfs sysfs;
    QVERIFY(sysfs.isValid());
    const FakeSysfs::UsbDevice device{QStringLiteral("1-1.2"), QStringLiteral("SN0042")};
    QVERIFY(sysfs.addUsbDevice(FakeSysfs::ttyNameOf(m_scanner->linkPath()), device));
    m_ttyClassDir = sysfs.ttyClassDir();
    openMainWindow();
    connectToScanner();
    const QString scanner = QStringLiteral("Acme Hand Scanner, serial number SN0042");
    QCOMPARE(combo()->itemData(0, Qt::ToolTipRole).toString(), scanner);
    // The session must have found the same USB device for its port as the list tells of,
    // description included.
    QVERIFY(m_ric->session().identity().isUsb());
    QCOMPARE(m_ric->session().identity().description(), scanner);

    // Unplugged, and plugged into another socket, where it gets another name.
    m_scanner.reset();
    QTRY_COMPARE(m_ric->session().state(), ScannerSession::State::WaitingForReturn);
    QTemporaryDir staging;
    VirtualPort back(staging.path(), QStringLiteral("ttyACM1"));
    QVERIFY(back.isValid());
    // Socket and name both differ from before (1-1.4 for 1-1.2, ttyACM1 for ttyV0), while the
    // serial number is the same. Recognising the scanner by name or socket would therefore fail.
    QVERIFY(sysfs.addUsbDevice(FakeSysfs::ttyNameOf(back.linkPath()), {QStringLiteral("1-1.4"), device.serialNumber}));
    QVERIFY(QFile::rename(back.linkPath(), QDir(m_dev->path()).filePath(QStringLiteral("ttyACM1"))));
    // No click in between: the waiting session connects by itself, and takes over the new name.
    QTRY_VERIFY(m_ric->session().isConnected());
    QCOMPARE(m_ric->session().portName(), QStringLiteral("ttyACM1"));
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyACM1"));
    QCOMPARE(combo()->itemData(combo()->currentIndex(), Qt::ToolTipRole).toString(), scanner);
    QVERIFY(m_boxes->seen().isEmpty());
}

// What happens between the port's going and its coming back; each value is one row of the test and
// one case of its switch.
enum class MeanwhileStep { Nothing, RebuildList, TypeAnotherPort, PickAnotherPort };

void TestRic::vanishedPortIsTakenBackWhenItComesBack_data()
{
    QTest::addColumn<MeanwhileStep>("meanwhile");

    QTest::newRow("its name stayed in the field") << MeanwhileStep::Nothing;
    QTest::newRow("the list was rebuilt and chose the first port") << MeanwhileStep::RebuildList;
    QTest::newRow("the user typed another port") << MeanwhileStep::TypeAnotherPort;
    QTest::newRow("the user picked another port") << MeanwhileStep::PickAnotherPort;
}

// Choosing or typing another port without pressing Connect does not end the wait: the scanner
// that comes back is taken, and the list shows it.
void TestRic::vanishedPortIsTakenBackWhenItComesBack()
{
    QFETCH(MeanwhileStep, meanwhile);

    m_systemPorts = {QStringLiteral("ttyS0")};
    openMainWindow();
    combo()->setCurrentText(m_scanner->linkName());
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());

    // Unplugged: the device and its name go.
    m_scanner->hangUp();
    // Unplugging takes both calls: the hang-up ends the open connection, which the session
    // notices, and removing the link takes the name away, which the list notices.
    m_scanner->removeLink();
    QTRY_VERIFY(!m_ric->session().isConnected());
    QTRY_COMPARE(items(), QStringList{"ttyS0"});

    switch (meanwhile) {
    case MeanwhileStep::Nothing:
        break;
    case MeanwhileStep::RebuildList:
        // The explicit rebuild gives up the vanished name and chooses the first port, whereas the
        // refresh before it left ttyV0 in the field.
        m_ric->ListComPorts();
        QCOMPARE(combo()->currentText(), QStringLiteral("ttyS0"));
        break;
    case MeanwhileStep::TypeAnotherPort:
        combo()->lineEdit()->clear();
        QTest::keyClicks(combo()->lineEdit(), QStringLiteral("ttyQ5"));
        break;
    case MeanwhileStep::PickAnotherPort:
    {
        // Picked from the open list with the mouse.
        combo()->showPopup();
        QAbstractItemView *view = combo()->view();
        // The popup has to be on screen before the click, or the item's rectangle would not be
        // where the mouse goes.
        QTRY_VERIFY(view->isVisible());
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates. Row 0 is ttyS0, the one entry left.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo()->currentText(), QStringLiteral("ttyS0"));
    }
        break;
    }

    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QTRY_COMPARE_WITH_TIMEOUT(items(), (QStringList{"ttyS0", "ttyV0"}), 500);
    // Connect is not pressed again. Whatever was typed or picked meanwhile, the session opens the
    // returned port and the field changes back to ttyV0.
    QTRY_VERIFY(m_ric->session().isConnected());
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    QVERIFY(!combo()->isEnabled());
    QTRY_VERIFY(m_scanner->isOpenedByPeer());
    QVERIFY(m_boxes->seen().isEmpty());
}

// Creates the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in a source file; without it the class's meta-object code would be
// missing at link time.
QTEST_MAIN(TestRic)
#include "tst_ric.moc"
