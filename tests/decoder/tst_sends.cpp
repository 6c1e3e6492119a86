// Sends never overlap. Whatever the user clicks or types during a send, in the sending window or in
// another one, the far side of the pseudo-terminal receives whole sends one after another, each
// frame at least 200 ms after the write before it; the controls that would start a send are
// unavailable meanwhile, and a device lost during a send is reported once.
#include "ScannerSession.h"
#include "Decoder.h"
#include "DecoderPacket.h"
#include "LENA.h"
#include "PREFSUFF.h"
#include "RIC.h"
#include "SerialLink.h"
#include "cut.h"
#include "direct.h"

#include "NothingHappens.h"
#include "PacketTrace.h"
#include "ProcessCpu.h"
#include "ProgramFixture.h"
#include "WidgetActions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>

namespace {

enum class Kind { Length, Cut, PrefixSuffix, Direct, Settings };

// One press of a send button, with what is typed (or, in the settings window, selected) before.
struct Press
{
    Kind kind;
    const char *button;
    const char *field; // the field typed into; none for the settings window and the restore
    QString text;      // typed into the field, or the catalogue command to select
    bool asks;         // a question comes first, answered Yes
    QList<QByteArray> commands; // what the send carries (the prefix window: its filled rows)
};

const Press MinLength{Kind::Length, "Command2", "Text1", "5", true, {"003205"}};
const Press CutFront{Kind::Cut, "Command2", "Text1", "2", true, {"02340", "1048", "1050"}};
const Press CutBack{Kind::Cut, "Command1", "Text2", "3", true, {"02341", "1048", "1051"}};
const Press Restore{Kind::Cut, "Command4", nullptr, {}, true, {"023400", "023300"}};
const Press Prefix{Kind::PrefixSuffix, "Command2", "Text1", "53", true, {"02240", "1083"}};
const Press Suffix{Kind::PrefixSuffix, "Command1", "Text1", "53", true, {"02241", "1083"}};
const Press Typed{Kind::Direct, "Command1", "Text1", "0212@<TAB>", false, {"0212@<TAB>"}};
const Press Selected{Kind::Settings, "Command1", nullptr, "003204", false, {"003204"}};
const Press Reopen{Kind::Settings, "Command1", nullptr, "000603", false, {"000603"}};

const char Catalogue[] = "Interface: USB virtual COM port (V COM);000603\r\n"
                         "Code 39: minimum length 4;003204\r\n";

const QString LostNotice =
    QStringLiteral("The port was lost during the send: the scanner may hold part of the command. "
                   "Send it again once connected.");

} // namespace

Q_DECLARE_METATYPE(Press)

class TestSends : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void doubleClickSendsOnce_data();
    void doubleClickSendsOnce();
    void secondSendDuringAPauseStartsNothing_data();
    void secondSendDuringAPauseStartsNothing();
    void keyboardDuringASendPressesNothing();
    void nothingSendsUntilTheReopeningHasEnded_data();
    void nothingSendsUntilTheReopeningHasEnded();
    void deviceLostMidSendGivesOneNotice_data();
    void deviceLostMidSendGivesOneNotice();

private:
    QDialog &window(Kind kind);
    QToolButton *button(const Press &press);
    QToolButton *mainButton(const char *name);
    void prepare(const Press &press);
    // Runs action once the far side has received at least count bytes: inside a pause of the
    // send that wrote them.
    void whenReceived(int count, std::function<void()> action);
    // Waits for the packets of these sends, one after another, and checks bytes and pauses.
    void expectSends(const QList<Press> &sends);

    QString m_previousDir;
    std::map<Kind, std::unique_ptr<QDialog>> m_windows;
    std::unique_ptr<QTimer> m_watch;
};

void TestSends::init()
{
    // The settings window reads its catalogue from the working folder.
    m_previousDir = QDir::currentPath();
    startProgram();
    QVERIFY(QDir::setCurrent(m_data->path()));
    QFile catalogue(QStringLiteral("varnoxcmd.txt"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(Catalogue);
    catalogue.close();
}

void TestSends::cleanup()
{
    m_watch.reset();
    m_windows.clear();
    QDir::setCurrent(m_previousDir);
    stopProgram();
}

QDialog &TestSends::window(Kind kind)
{
    std::unique_ptr<QDialog> &window = m_windows[kind];
    if (!window) {
        ScannerSession &connection = m_ric->session();
        switch (kind) {
        case Kind::Length:
            window = std::make_unique<LENA>(connection, m_ric.get());
            break;
        case Kind::Cut:
            window = std::make_unique<cut>(connection, m_ric.get());
            break;
        case Kind::PrefixSuffix:
            window = std::make_unique<PREFSUFF>(connection, m_ric.get());
            break;
        case Kind::Direct:
            window = std::make_unique<direct>(connection, m_ric.get());
            break;
        case Kind::Settings:
            window = std::make_unique<Decoder>(connection, m_ric.get());
            break;
        }
        window->show();
    }
    return *window;
}

QToolButton *TestSends::button(const Press &press)
{
    return window(press.kind).findChild<QToolButton *>(QLatin1String(press.button));
}

QToolButton *TestSends::mainButton(const char *name)
{
    return m_ric->findChild<QToolButton *>(QLatin1String(name));
}

void TestSends::prepare(const Press &press)
{
    QDialog &w = window(press.kind);
    if (press.field) {
        auto *field = w.findChild<QLineEdit *>(QLatin1String(press.field));
        QVERIFY(field);
        field->clear();
        QTest::keyClicks(field, press.text);
    }
    if (press.kind == Kind::Settings) {
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("MSFlexGrid1"));
        const QList<QTableWidgetItem *> rows = grid->findItems(press.text, Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        grid->setCurrentCell(rows.first()->row(), 0);
        QCOMPARE(static_cast<Decoder &>(w).selectedCommand(), press.text.toLatin1());
    }
    QVERIFY(button(press));
}

void TestSends::whenReceived(int count, std::function<void()> action)
{
    m_watch = std::make_unique<QTimer>();
    m_watch->setInterval(2);
    connect(m_watch.get(), &QTimer::timeout, this, [this, count, action = std::move(action)] {
        if (m_scanner->received().size() < count)
            return;
        m_watch->stop();
        action();
    });
    m_watch->start();
}

void TestSends::expectSends(const QList<Press> &sends)
{
    QList<QByteArray> expected;
    for (const Press &send : sends)
        expected += expectedPackets(send.commands);
    // Anything beyond the expected would have arrived within 300 ms.
    const QString problem = checkReceivedPackets(*m_scanner, expected, 300);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestSends::doubleClickSendsOnce_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("min length") << MinLength;
    QTest::newRow("cut front") << CutFront;
    QTest::newRow("cut back") << CutBack;
    QTest::newRow("restore") << Restore;
    QTest::newRow("prefix") << Prefix;
    QTest::newRow("suffix") << Suffix;
    QTest::newRow("direct command") << Typed;
    QTest::newRow("selected command") << Selected;
}

void TestSends::doubleClickSendsOnce()
{
    QFETCH(Press, press);
    prepare(press);
    QToolButton *send = button(press);
    if (press.asks)
        m_boxes->answer(QMessageBox::Yes);

    // The second click of a double click comes about 120 ms after the first: inside the first
    // pause, once the preamble is out.
    bool secondClick = false;
    bool sendAvailable = true;
    bool openerAvailable = true;
    whenReceived(16, [&] {
        sendAvailable = send->isEnabled();
        openerAvailable = mainButton("Command88")->isEnabled();
        QTest::mouseDClick(send, Qt::LeftButton);
        secondClick = true;
    });
    click(window(press.kind), press.button);

    QVERIFY(secondClick);
    QVERIFY(!sendAvailable);
    QVERIFY(!openerAvailable);
    QVERIFY(send->isEnabled());
    QVERIFY(mainButton("Command88")->isEnabled());
    expectSends({press});
    QCOMPARE(m_boxes->seen().size(), press.asks ? 1 : 0);
}

void TestSends::secondSendDuringAPauseStartsNothing_data()
{
    QTest::addColumn<Press>("first");
    QTest::addColumn<Press>("second");
    QTest::newRow("prefix, then suffix") << Prefix << Suffix;
    QTest::newRow("cut front, then cut back") << CutFront << CutBack;
    QTest::newRow("cut front, then restore") << CutFront << Restore;
    QTest::newRow("settings window, then direct window") << Selected << Typed;
    QTest::newRow("direct window, then settings window") << Typed << Selected;
    QTest::newRow("min length, then restore") << MinLength << Restore;
}

void TestSends::secondSendDuringAPauseStartsNothing()
{
    QFETCH(Press, first);
    QFETCH(Press, second);
    prepare(first);
    prepare(second);
    QToolButton *secondButton = button(second);
    if (first.asks)
        m_boxes->answer(QMessageBox::Yes);

    // The user moves on while the first send is in a pause: after its first frame when another
    // follows, else after the preamble.
    bool tried = false;
    bool available = true;
    whenReceived(first.commands.size() > 1 ? 32 : 16, [&] {
        available = secondButton->isEnabled();
        QTest::mouseClick(secondButton, Qt::LeftButton);
        tried = true;
    });
    click(window(first.kind), first.button);
    QVERIFY(tried);
    QVERIFY(!available);
    QCOMPARE(m_boxes->seen().size(), first.asks ? 1 : 0); // the second press asked nothing

    // Once the first send has ended, the second goes out whole after it.
    QVERIFY(secondButton->isEnabled());
    if (second.asks)
        m_boxes->answer(QMessageBox::Yes);
    click(window(second.kind), second.button);
    expectSends({first, second});
    QCOMPARE(m_boxes->pending(), 0);
}

// Space on a send button starts the send; a second Space during it must not press the control
// the focus would otherwise have moved on to (here "Quit"), and the focus comes back afterwards.
void TestSends::keyboardDuringASendPressesNothing()
{
    prepare(Typed);
    QDialog &w = window(Kind::Direct);
    QToolButton *send = button(Typed);
    w.activateWindow();
    send->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), send);

    bool pressed = false;
    whenReceived(16, [&] {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &w, Qt::Key_Space);
        QTest::keyClick(focused ? focused : &w, Qt::Key_Return);
        pressed = true;
    });
    QTest::keyClick(send, Qt::Key_Space);

    QVERIFY(pressed);
    QVERIFY(w.isVisible());
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), Typed.text);
    QCOMPARE(QApplication::focusWidget(), send);
    expectSends({Typed});
    QCOMPARE(m_boxes->seen().size(), 0);
}

void TestSends::nothingSendsUntilTheReopeningHasEnded_data()
{
    QTest::addColumn<bool>("portComesBack");
    QTest::newRow("reopened") << true;
    QTest::newRow("reopening failed") << false;
}

void TestSends::nothingSendsUntilTheReopeningHasEnded()
{
    QFETCH(bool, portComesBack);
    prepare(Reopen);
    prepare(Typed);
    QDialog &settings = window(Kind::Settings);
    QToolButton *typedSend = button(Typed);

    click(settings, "Command1");
    QVERIFY(m_ric->session().findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
    // From the send until the port has been reopened nothing sends or opens a window that sends;
    // only "Send direct command" opens its window, whose send stays unavailable.
    QList<QToolButton *> guarded{typedSend, mainButton("Command88")};
    for (const char *name : {"Command1", "Command2", "Command6", "Command5"})
        guarded << settings.findChild<QToolButton *>(QLatin1String(name));
    for (QToolButton *control : std::as_const(guarded))
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(settings.findChild<QToolButton *>(QStringLiteral("Command4"))->isEnabled());
    click(window(Kind::Direct), "Command1");

    if (!portComesBack) {
        m_scanner->removeLink();
        m_boxes->answer(QMessageBox::Ok); // "Com Port Error"
    }
    QToolButton *quit = settings.findChild<QToolButton *>(QStringLiteral("Command3"));
    QTRY_VERIFY_WITH_TIMEOUT(quit->isEnabled(), 15000);
    for (QToolButton *control : std::as_const(guarded))
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(m_boxes->texts(), portComesBack ? QStringList() : QStringList{"Com Port Error"});

    if (portComesBack) {
        click(window(Kind::Direct), "Command1");
        expectSends({Reopen, Typed});
    } else {
        expectSends({Reopen});
    }
}

void TestSends::deviceLostMidSendGivesOneNotice_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("min length") << MinLength;
    QTest::newRow("cut front") << CutFront;
    QTest::newRow("prefix") << Prefix;
    QTest::newRow("direct command") << Typed;
    QTest::newRow("selected command") << Selected;
}

void TestSends::deviceLostMidSendGivesOneNotice()
{
    QFETCH(Press, press);
    prepare(press);
    if (press.asks)
        m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    whenReceived(16, [this] { m_scanner->hangUp(); });

    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    click(window(press.kind), press.button);
    const qint64 elapsed = clock.elapsed();
    const qint64 cpu = processCpuMs() - cpuBefore;

    QCOMPARE(m_boxes->seen().size(), press.asks ? 2 : 1);
    const MessageBoxAnswerer::Seen notice = m_boxes->seen().last();
    QCOMPARE(notice.text, LostNotice);
    QCOMPARE(notice.title, QStringLiteral("VARNOX"));
    QCOMPARE(notice.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(notice.icon, QMessageBox::NoIcon);
    QVERIFY(!m_ric->session().isConnected());
    QVERIFY(!m_ric->session().link().isOpen());
    QVERIFY(button(press)->isEnabled());
    // Loose: a send that spun through its pauses would take the whole core.
    QVERIFY2(cpu < elapsed / 2 + 100, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(elapsed)));

    // Nothing more is told: no second notice, not even once the link has settled.
    QVERIFY(nothingHappensWithin(500, [&] { return m_boxes->seen().size() != (press.asks ? 2 : 1); }));
}

QTEST_MAIN(TestSends)
#include "tst_sends.moc"
