// The connection state as the main window shows it: the indicator's colour and, for a screen
// reader, its words; and a port list that follows the ports coming and going in the device folder
// while the user may pick one.
#include "RIC.h"

#include "MessageBoxAnswerer.h"
#include "VirtualPort.h"
#include "WidgetActions.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Timers registered for an object and everything under it.
int registeredTimers(QObject *root)
{
    // The dispatcher lists timers for one object at a time, so the children, found at every depth,
    // are added one by one.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    int count = int(dispatcher->registeredTimers(root).size());
    for (QObject *child : root->findChildren<QObject *>())
        count += int(dispatcher->registeredTimers(child).size());
    return count;
}

} // namespace

// Each test gets a temporary folder in place of the device folder, with one virtual port in it. A
// test first arranges the ports, then calls makeRic(), because the window reads the folder and
// m_systemPorts from its start.
class TestConnectionState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void indicatorTellsTheStateInWords();
    void portListFollowsThePorts_data();
    void portListFollowsThePorts();
    void portListStaysPutWhileConnected();
    void vanishedPortIsChosenWhenItComesBack_data();
    void vanishedPortIsChosenWhenItComesBack();

private:
    void makeRic();
    QComboBox *combo() { return m_ric->findChild<QComboBox *>(QStringLiteral("Combo1")); }
    QStringList items();
    quint32 shownColour();

    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<VirtualPort> m_scanner;
    // Names the enumerator is told of besides what it finds in the folder. No device is made for
    // them.
    QStringList m_systemPorts;
    std::unique_ptr<RIC> m_ric;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};

void TestConnectionState::init()
{
    m_dev = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid());
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(m_scanner->isValid());
    m_systemPorts.clear();
    m_boxes = std::make_unique<MessageBoxAnswerer>();
}

void TestConnectionState::cleanup()
{
    // The window goes first, as it may still have the virtual port open. The folder goes last, as
    // the port's link lies in it.
    m_ric.reset();
    m_boxes.reset();
    m_scanner.reset();
    m_dev.reset();
}

void TestConnectionState::makeRic()
{
    // The lambda captures this and reads m_systemPorts at each call, so the enumerator gets the
    // names as they are at that moment.
    m_ric = std::make_unique<RIC>(m_dev->path(),
                                  PortEnumerator(m_dev->path(), [this] { return m_systemPorts; }));
    m_ric->show();
}

QStringList TestConnectionState::items()
{
    QStringList all;
    for (int i = 0; i < combo()->count(); ++i)
        all << combo()->itemText(i);
    return all;
}

quint32 TestConnectionState::shownColour()
{
    const QColor c =
        m_ric->findChild<QLabel *>(QStringLiteral("Label1"))->palette().color(QPalette::Window);
    // Packs the colour with red in the lowest byte: pure red (255, 0, 0) gives 255, and the green
    // (0, 192, 0) gives 0xC000.
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

void TestConnectionState::indicatorTellsTheStateInWords()
{
    makeRic();
    auto *indicator = m_ric->findChild<QLabel *>(QStringLiteral("Label1"));
    // Asks for what a screen reader would get, since the label itself has no text to compare.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(indicator);
    QVERIFY(reader);

    // Compares the words, the painted colour and the connection's own idea of the colour, so that
    // the three cannot drift apart.
    const auto expectState = [&](const QString &words, quint32 colour) {
        QCOMPARE(reader->text(QAccessible::Name), words);
        QCOMPARE(shownColour(), colour);
        QCOMPARE(m_ric->connection().indicatorColour(), colour);
        QCOMPARE(indicator->text(), QString()); // colour only on screen
    };
    expectState(QStringLiteral("Not connected"), 255u);
    // A failed QCOMPARE returns only from the lambda, so the test has to stop itself.
    if (QTest::currentTestFailed())
        return;
    click(*m_ric, "Command1");
    expectState(QStringLiteral("Connected"), 0xC000u);
    if (QTest::currentTestFailed())
        return;
    m_scanner->hangUp();
    // The loss is noticed in the event loop, so the check is repeated until it holds.
    QTRY_VERIFY(m_ric->connection().isNotConnected());
    expectState(QStringLiteral("Not connected"), 255u);
    // Losing the scanner is shown by the indicator alone; no message box may have come up.
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestConnectionState::portListFollowsThePorts_data()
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

void TestConnectionState::portListFollowsThePorts()
{
    QFETCH(bool, withScanner);
    QFETCH(QString, typed);
    QFETCH(bool, adds);
    QFETCH(QStringList, expectedItems);
    QFETCH(QString, expectedText);

    // With the scanner the list starts as ttyS0, ttyV0. Without it the link is removed and
    // m_systemPorts is empty, so the list starts empty.
    if (withScanner)
        m_systemPorts = {QStringLiteral("ttyS0")};
    else
        m_scanner->removeLink();
    makeRic();
    if (!typed.isEmpty()) {
        // Key clicks insert at the cursor, so the old text has to go first.
        combo()->lineEdit()->clear();
        QTest::keyClicks(combo()->lineEdit(), typed);
    }
    // Only the focused field's blinking cursor would run a timer.
    m_ric->findChild<QWidget *>(QStringLiteral("Command2"))->setFocus();
    // Lets the events of showing the window and moving the focus pass before the timers are
    // counted.
    QTest::qWait(50);
    // With no timer running in the window, the list cannot be polling the folder: the update below
    // has to be set off by the change itself.
    QCOMPARE(registeredTimers(m_ric.get()), 0);

    // Declared outside the branch, so that the new port lives until the checks are done.
    std::unique_ptr<VirtualPort> added;
    if (adds)
        added = std::make_unique<VirtualPort>(m_dev->path(), QStringLiteral("ttyV1"));
    else
        m_scanner->removeLink();
    QTRY_COMPARE_WITH_TIMEOUT(items(), expectedItems, 500);
    QCOMPARE(combo()->currentText(), expectedText);
    QVERIFY(combo()->isEnabled());
    QCOMPARE(registeredTimers(m_ric.get()), 0);
}

void TestConnectionState::portListStaysPutWhileConnected()
{
    makeRic();
    click(*m_ric, "Command1");
    QVERIFY(m_ric->connection().isConnected());

    // A local object, so ttyV1 is there until the end of the test.
    VirtualPort added(m_dev->path(), QStringLiteral("ttyV1"));
    // Longer than the 500 ms within which a free list must follow a change, so an update that
    // wrongly happened would show by now.
    QTest::qWait(700);
    QCOMPARE(items(), QStringList{"ttyV0"});
    QVERIFY(!combo()->isEnabled());

    // Once the user may pick a port again the list catches up, the connected port still chosen.
    click(*m_ric, "Command2");
    // Compared without retrying: the list has to be up to date by the time the click on Command2
    // returns.
    QCOMPARE(items(), (QStringList{"ttyV0", "ttyV1"}));
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    QVERIFY(m_boxes->seen().isEmpty());
}

// What happens between the port's going and its return. RebuildList and PickAnotherPort both leave
// ttyS0 in the field, yet expect ttyV0 and ttyS0 in the end: a choice made by the list gives way
// to the returning port, a choice made by the user stands.
enum class MeanwhileStep { Nothing, RebuildList, TypeAnotherPort, PickAnotherPort };

void TestConnectionState::vanishedPortIsChosenWhenItComesBack_data()
{
    QTest::addColumn<MeanwhileStep>("meanwhile");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("its name stayed in the field") << MeanwhileStep::Nothing << "ttyV0";
    QTest::newRow("the list was rebuilt and chose the first port")
        << MeanwhileStep::RebuildList << "ttyV0";
    QTest::newRow("the user typed another port") << MeanwhileStep::TypeAnotherPort << "ttyQ5";
    QTest::newRow("the user picked another port") << MeanwhileStep::PickAnotherPort << "ttyS0";
}

void TestConnectionState::vanishedPortIsChosenWhenItComesBack()
{
    QFETCH(MeanwhileStep, meanwhile);
    QFETCH(QString, expectedText);

    m_systemPorts = {QStringLiteral("ttyS0")};
    makeRic();
    // The list chooses its first entry, ttyS0, by itself, so the scanner's port is set before
    // connecting.
    combo()->setCurrentText(m_scanner->linkName());
    click(*m_ric, "Command1");
    QVERIFY(m_ric->connection().isConnected());

    // Unplugged: the device and its name go.
    m_scanner->hangUp();
    m_scanner->removeLink();
    QTRY_VERIFY(m_ric->connection().isNotConnected());
    // Waits until the list has dropped the port; otherwise its return could go by without any
    // change to the list.
    QTRY_COMPARE(items(), QStringList{"ttyS0"});

    switch (meanwhile) {
    case MeanwhileStep::Nothing:
        break;
    case MeanwhileStep::RebuildList:
        // With ttyV0 gone the rebuilt list falls back on ttyS0, so the field no longer holds the
        // lost name and the window must remember it elsewhere.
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
        // Row 0 is ttyS0, the only entry left. The click needs the view on screen, and the popup
        // must be closed again before the text is read.
        QAbstractItemView *view = combo()->view();
        QTRY_VERIFY(view->isVisible());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo()->currentText(), QStringLiteral("ttyS0"));
    }
        break;
    }

    // Destroyed before its successor is made. Assigning alone would build the new port while the
    // old one, under the same name, still exists.
    m_scanner.reset();
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QTRY_COMPARE_WITH_TIMEOUT(items(), (QStringList{"ttyS0", "ttyV0"}), 500);
    QCOMPARE(combo()->currentText(), expectedText);
    // The user decides when to connect again.
    QVERIFY(m_ric->connection().isNotConnected());
    // Looked at from both ends: the window has no port open, and the virtual port sees nobody
    // holding it.
    QVERIFY(!m_ric->comm1().isOpen());
    QVERIFY(!m_scanner->isOpenedByPeer());
    QVERIFY(m_boxes->seen().isEmpty());
}

QTEST_MAIN(TestConnectionState)
#include "tst_connectionstate.moc"
