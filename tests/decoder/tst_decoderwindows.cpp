/*
 * Exercises the dialogs LENA, cut and direct as a user would, by typing, pasting and clicking, and
 * checks what reaches the scanner end of the port. ProgramFixture supplies the shared state: the
 * running program, the scanner that records incoming bytes, and the answerer that closes message
 * boxes. A typical test opens a dialog on the program's session, fills its fields, queues the
 * answers to the expected boxes, clicks, and then compares packets, box contents and field texts.
 * Answers must be queued before the click, because the click returns only after the boxes and the
 * send are done. The _data functions hold the inputs with the commands or messages they must lead
 * to.
 */
#include "ScannerSession.h"
#include "DecoderPacket.h"
#include "LENA.h"
#include "NothingHappens.h"
#include "PacketTrace.h"
#include "ProgramFixture.h"
#include "WidgetActions.h"
#include "cut.h"
#include "direct.h"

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


namespace {

// The widgets a window's Tab key visits, in order, starting from its first field.
QStringList tabOrder(QWidget &window, QWidget *first)
{
    // Works on the focus chain directly, without sending key events, so the focus stays where it
    // was.
    QStringList names;
    QWidget *w = first;
    // The focus chain is a ring, so the walk ends when it comes back to the first widget. A do
    // loop is needed because the start already equals the end. The limit of 20 names bounds the
    // list as well.
    do {
        // The chain also holds widgets that Tab skips, such as the window itself and its labels.
        // The mask picks out the tab bit, so a combo box with a wider focus policy still counts.
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisibleTo(&window))
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && names.size() < 20);
    return names;
}

// Gives null when the window has no line edit of that name. Callers use the result at once, so the
// name must exist in the window.
QLineEdit *field(QWidget &window, const char *name)
{
    return window.findChild<QLineEdit *>(QString::fromLatin1(name));
}

} // namespace

// Each private slot is a test, apart from init, cleanup and the _data slots. QObject has to stay
// the first base class, as moc requires. The members m_ric, m_scanner and m_boxes come from
// ProgramFixture.
class TestDecoderWindows : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lengthWindowOpensInDesignState();
    void lengthWindowSends_data();
    void lengthWindowSends();
    void answerNoLeavesTheField();

    void countFieldsTakeDigitsOnly_data();
    void countFieldsTakeDigitsOnly();
    void countFieldsRefuseZero_data();
    void countFieldsRefuseZero();

    void cutWindowOpensInDesignState();
    void cutWindowSends_data();
    void cutWindowSends();
    void restoreAsksOnlyItsQuestion();
    void sendingWhileNotConnectedSaysSo_data();
    void sendingWhileNotConnectedSaysSo();
    void quitDuringAPauseLetsTheSendFinish();

    void directWindowOpensInDesignState();
    void directWindowSends_data();
    void directWindowSends();
    void directSendsOnlyTheFrameOf000603();
    void directWindowRefuses_data();
    void directWindowRefuses();

private:
    // Waits until the packets of these commands have arrived and checks bytes and pauses.
    void expectSent(const QList<QByteArray> &commands);
    // Looks at all bytes recorded so far, so it suits tests in which nothing was sent since the
    // start or since clearReceived().
    void expectNothingSent();
    // The index counts the boxes shown since the test began, starting at 0.
    void checkQuestion(int index, const QString &text);
};

// Qt Test calls this before each test function and again before each data row, so every row starts
// with a newly started program, an empty record of received bytes and no boxes seen.
void TestDecoderWindows::init()
{
    startProgram();
}

void TestDecoderWindows::cleanup()
{
    stopProgram();
}

// Takes bare command strings and lets expectedPackets() build the packets, so the data rows need
// no framing bytes. A failed check in this helper returns from the helper only: the calling test
// is marked as failed but normally runs on to its next line.
void TestDecoderWindows::expectSent(const QList<QByteArray> &commands)
{
    // The result is a description of the mismatch, and an empty string means that the packets
    // agree.
    const QString problem = checkReceivedPackets(*m_scanner, expectedPackets(commands), 100);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestDecoderWindows::expectNothingSent()
{
    // Silence can only be shown by waiting, so each call costs 300 ms when the test passes. Bytes
    // that arrived before the call fail it too.
    QVERIFY(nothingHappensWithin(300, [&] { return !m_scanner->received().isEmpty(); }));
}

void TestDecoderWindows::checkQuestion(int index, const QString &text)
{
    // Stops before at(), which must not be called with an index outside the list.
    QVERIFY(m_boxes->seen().size() > index);
    const MessageBoxAnswerer::Seen seen = m_boxes->seen().at(index);
    QCOMPARE(seen.text, text);
    // Questions carry this title and a Yes/No pair, while plain notices are titled VARNOX and
    // offer only Ok. The tests tell the two kinds apart by these values.
    QCOMPARE(seen.title, QStringLiteral("WARNING !"));
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
}

void TestDecoderWindows::lengthWindowOpensInDesignState()
{
    // The second round builds a new window after the first one was changed and closed. It repeats
    // the same checks, so a choice or a text kept outside the window object would show up here.
    for (int opening = 0; opening < 2; ++opening) {
        LENA window(m_ric->session(), m_ric.get());
        window.show();
        QCOMPARE(window.objectName(), QStringLiteral("LENA"));
        QCOMPARE(window.windowTitle(), QStringLiteral("MIN LENGTH"));
        QCOMPARE(window.size(), QSize(253, 224));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(224, 224, 224));
        auto *list = window.findChild<QComboBox *>("Combo1");
        QVERIFY(!list->isEditable());
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->itemText(i);
        // The order matters as well as the names: lengthWindowSends() selects a symbology by its
        // position in this list, for example 0 for Code 39 and 9 for Plessey.
        QCOMPARE(names, (QStringList{"Code 39", "Code128", "Code 93", "Codabar", "ITF-25",
                                     "Industrial-25", "Matrix-25", "Standard-25", "MSI_plessey",
                                     "Plessey"}));
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(field(window, "Text1")->text(), QString());
        QCOMPARE(window.focusWidget(), field(window, "Text1"));
        // The list comes last in the tab order although its choice takes part in the command, so
        // Tab leads from the count straight to the send button.
        QCOMPARE(tabOrder(window, field(window, "Text1")),
                 (QStringList{"Text1", "Command2", "Command3", "Combo1"}));
        QCOMPARE(window.findChild<QToolButton *>("Command2")->text(),
                 QStringLiteral("Set minimum length"));
        QCOMPARE(window.findChild<QToolButton *>("Command2")->toolButtonStyle(),
                 Qt::ToolButtonTextUnderIcon);
        QVERIFY(!window.findChild<QToolButton *>("Command2")->icon().isNull());
        QCOMPARE(window.findChild<QLabel *>("Label1")->text(), QStringLiteral("Min Length"));

        // What one opening chose is gone at the next.
        list->setCurrentIndex(9);
        QTest::keyClicks(field(window, "Text1"), "12");
        click(window, "Command3");
        QVERIFY(!window.isVisible());
    }
}

// The command is a four-digit prefix for the symbology followed by the count in two digits. Code
// 39 with 5 gives 0032 and 05, so 003205; Plessey with 12 gives 0119 and 12, so 011912. The last
// column is the field text after sending, where a single digit has gained its leading zero.
void TestDecoderWindows::lengthWindowSends_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("fieldAfter");
    QTest::newRow("Code 39 with 5") << 0 << "5" << QByteArray("003205") << "05";
    QTest::newRow("Plessey with 12") << 9 << "12" << QByteArray("011912") << "12";
    QTest::newRow("Code 93 with 7: Yes leaves 07") << 2 << "7" << QByteArray("006707") << "07";
    QTest::newRow("99 is accepted") << 5 << "99" << QByteArray("010799") << "99";
}

void TestDecoderWindows::lengthWindowSends()
{
    QFETCH(int, symbology);
    QFETCH(QString, typed);
    QFETCH(QByteArray, command);
    QFETCH(QString, fieldAfter);

    LENA window(m_ric->session(), m_ric.get());
    window.show();
    window.findChild<QComboBox *>("Combo1")->setCurrentIndex(symbology);
    QTest::keyClicks(field(window, "Text1"), typed);
    // Has to come before the click: the question opens while the click is being handled, and the
    // next line of the test is not reached until it is answered.
    m_boxes->answer(QMessageBox::Yes);
    click(window, "Command2");
    expectSent({command});
    QCOMPARE(m_boxes->seen().size(), 1);
    checkQuestion(0, QStringLiteral("Set Minimum length to decoder ?"));
    QCOMPARE(field(window, "Text1")->text(), fieldAfter);
    QVERIFY(window.isVisible());

    // The completed count is sent again as it stands.
    m_scanner->clearReceived();
    // Each box uses up one answer, so the second send needs its own. With 05 already in the field
    // the command must be 003205 again, without a further zero.
    m_boxes->answer(QMessageBox::Yes);
    click(window, "Command2");
    expectSent({command});
    QCOMPARE(field(window, "Text1")->text(), fieldAfter);
}

// A count of one digit is used on purpose: if the field were padded before the question was
// answered, 7 would have become 07 and the comparison would fail.
void TestDecoderWindows::answerNoLeavesTheField()
{
    LENA length(m_ric->session(), m_ric.get());
    length.show();
    QTest::keyClicks(field(length, "Text1"), "7");
    m_boxes->answer(QMessageBox::No);
    click(length, "Command2");
    QCOMPARE(field(length, "Text1")->text(), QStringLiteral("7"));

    cut cutting(m_ric->session(), m_ric.get());
    cutting.show();
    QTest::keyClicks(field(cutting, "Text2"), "7");
    m_boxes->answer(QMessageBox::No);
    click(cutting, "Command1");
    QCOMPARE(field(cutting, "Text2")->text(), QStringLiteral("7"));
    // Restoring takes no count, but it has its own question, which is refused here too.
    m_boxes->answer(QMessageBox::No);
    click(cutting, "Command4");

    // The answerer serves both windows: one question from LENA and two from cut make three.
    QCOMPARE(m_boxes->seen().size(), 3);
    expectNothingSent();
}

void TestDecoderWindows::countFieldsTakeDigitsOnly_data()
{
    QTest::addColumn<bool>("cutWindow");
    QTest::addColumn<QString>("fieldName");
    QTest::newRow("min length") << false << "Text1";
    QTest::newRow("cut front") << true << "Text1";
    QTest::newRow("cut back") << true << "Text2";
}

// Covers the filter on typing and the filter on pasting, which behave differently. Typing drops
// single characters and keeps the rest, while a paste with one wrong character is refused as a
// whole.
void TestDecoderWindows::countFieldsTakeDigitsOnly()
{
    QFETCH(bool, cutWindow);
    QFETCH(QString, fieldName);
    std::unique_ptr<QDialog> window;
    if (cutWindow)
        window = std::make_unique<cut>(m_ric->session(), m_ric.get());
    else
        window = std::make_unique<LENA>(m_ric->session(), m_ric.get());
    window->show();
    QLineEdit *count = window->findChild<QLineEdit *>(fieldName);
    QVERIFY(count);

    QTest::keyClicks(count, "a -.+");
    QCOMPARE(count->text(), QString());
    // The x is dropped without ending the input, so the 2 after it still arrives and the text is
    // 42.
    QTest::keyClicks(count, "4x2");
    QCOMPARE(count->text(), QStringLiteral("42"));
    QTest::keyClicks(count, "7"); // a third digit is not taken
    QCOMPARE(count->text(), QStringLiteral("42"));
    QTest::keyClick(count, Qt::Key_Backspace);
    QCOMPARE(count->text(), QStringLiteral("4"));
    // Enter is discarded: no question, nothing sent, the window stays.
    QTest::keyClick(count, Qt::Key_Return);
    QTest::keyClick(count, Qt::Key_Enter);
    QCOMPARE(count->text(), QStringLiteral("4"));
    QVERIFY(window->isVisible());

    // Pasted text must be a count as a whole.
    count->clear();
    // The last entry is the UTF-8 form of U+0665, an Arabic-Indic digit five. Unicode counts it as
    // a digit, but the field must take ASCII digits only. A refused paste leaves the field empty,
    // so no clearing is needed between the entries.
    for (const char *pasted : {"5a", "a5", "-5", " 5", "5.", "\xd9\xa5"}) {
        QApplication::clipboard()->setText(QString::fromUtf8(pasted));
        count->paste();
        QVERIFY2(count->text().isEmpty(), pasted);
    }
    QApplication::clipboard()->setText(QStringLiteral("37"));
    count->paste();
    QCOMPARE(count->text(), QStringLiteral("37"));

    // Covers the whole test, including the two Enter keys: neither may have pressed the send
    // button.
    QCOMPARE(m_boxes->seen().size(), 0);
    expectNothingSent();
}

// Empty, 0 and 00 must all be refused, so the check goes by the value and not just by whether
// something was typed.
void TestDecoderWindows::countFieldsRefuseZero_data()
{
    QTest::addColumn<bool>("cutWindow");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("otherText"); // the cut window's other field
    QTest::addColumn<QString>("message");

    const QString minLength = QStringLiteral("Set a correct value for Min Length");
    const QString cutMin = QStringLiteral("Set a correct value to cut (min 1)");
    QTest::newRow("min length empty") << false << "Command2" << "Text1" << "" << "" << minLength;
    QTest::newRow("min length 0") << false << "Command2" << "Text1" << "0" << "" << minLength;
    QTest::newRow("min length 00") << false << "Command2" << "Text1" << "00" << "" << minLength;
    // In the cut window the button numbers run against the field numbers: Command2 works on Text1,
    // the front count, and Command1 on Text2, the back count.
    QTest::newRow("front empty") << true << "Command2" << "Text1" << "" << "5" << cutMin;
    QTest::newRow("front 00") << true << "Command2" << "Text1" << "00" << "" << cutMin;
    // A valid 12 in the front field must not stand in for the missing back count.
    QTest::newRow("back empty, front valid") << true << "Command1" << "Text2" << "" << "12" << cutMin;
    QTest::newRow("back 0") << true << "Command1" << "Text2" << "0" << "" << cutMin;
}

void TestDecoderWindows::countFieldsRefuseZero()
{
    QFETCH(bool, cutWindow);
    QFETCH(QString, button);
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    QFETCH(QString, otherText);
    QFETCH(QString, message);

    std::unique_ptr<QDialog> window;
    if (cutWindow)
        window = std::make_unique<cut>(m_ric->session(), m_ric.get());
    else
        window = std::make_unique<LENA>(m_ric->session(), m_ric.get());
    window->show();
    QLineEdit *count = window->findChild<QLineEdit *>(fieldName);
    QTest::keyClicks(count, text);
    // Stays null for LENA, which has a single count field; the checks on the other field are
    // skipped then.
    QLineEdit *other = nullptr;
    if (cutWindow) {
        other = window->findChild<QLineEdit *>(fieldName == "Text1" ? "Text2" : "Text1");
        QTest::keyClicks(other, otherText);
        other->setFocus(); // the refusal must move the focus, not find it there
    }

    m_boxes->answer(QMessageBox::Ok);
    click(*window, qPrintable(button));
    QCOMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen seen = m_boxes->seen().first();
    QCOMPARE(seen.text, message);
    QCOMPARE(seen.title, QStringLiteral("VARNOX"));
    // The explicit conversion is needed because QCOMPARE wants both sides to have the same type,
    // and Ok alone is a plain enumerator. Yes | No in checkQuestion() is already a set of flags.
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(window->focusWidget(), count);
    // The refused text stays exactly as typed. A 0 is not padded to 00, as padding belongs to an
    // accepted count.
    QCOMPARE(count->text(), text);
    if (other)
        QCOMPARE(other->text(), otherText);
    expectNothingSent();
}

void TestDecoderWindows::cutWindowOpensInDesignState()
{
    cut window(m_ric->session(), m_ric.get());
    window.show();
    QCOMPARE(window.objectName(), QStringLiteral("cut"));
    QCOMPARE(window.windowTitle(), QStringLiteral("CUT / TRUNCATE"));
    QCOMPARE(window.size(), QSize(282, 241));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(224, 224, 224));
    QCOMPARE(field(window, "Text1")->text(), QString());
    QCOMPARE(field(window, "Text2")->text(), QString());
    QCOMPARE(window.focusWidget(), field(window, "Text1"));
    // Quit (Command3) comes before Restore (Command4) in the tab order, so the order does not
    // follow the button numbers.
    QCOMPARE(tabOrder(window, field(window, "Text1")),
             (QStringList{"Text1", "Text2", "Command2", "Command1", "Command3", "Command4"}));
    const QList<QPair<const char *, const char *>> captions{
        {"Label1", "Cut digits in front"}, {"Label2", "Cut digits from back"}};
    for (const auto &[name, caption] : captions)
        QCOMPARE(window.findChild<QLabel *>(name)->text(), QString::fromLatin1(caption));
    const QList<QPair<const char *, const char *>> buttons{{"Command2", "Cut from front"},
                                                           {"Command1", "Cut from back"},
                                                           {"Command4", "Restore all barcode"},
                                                           {"Command3", "Quit"}};
    for (const auto &[name, caption] : buttons) {
        auto *button = window.findChild<QToolButton *>(name);
        QCOMPARE(button->text(), QString::fromLatin1(caption));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!button->icon().isNull());
    }
    click(window, "Command3");
    QVERIFY(!window.isVisible());
}

// A cut takes three commands: 02340 for the front or 02341 for the back, then one for each digit
// of the two-digit count. A digit is sent as 10 followed by its decimal ASCII code. For 12, the 1
// has code 49 and the 2 has code 50, which gives 1049 and 1050. A typed 5 becomes 05 and gives
// 1048 and 1053.
void TestDecoderWindows::cutWindowSends_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frontText");
    QTest::addColumn<QString>("backText");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("frontAfter");
    QTest::addColumn<QString>("backAfter");

    const QString front = QStringLiteral("CUT front digits from Barcode ?");
    const QString back = QStringLiteral("CUT rear digits from Barcode ?");
    QTest::newRow("front 12") << "Command2" << "12" << "" << front
                              << QList<QByteArray>{"02340", "1049", "1050"} << "12" << "";
    QTest::newRow("front 10") << "Command2" << "10" << "" << front
                              << QList<QByteArray>{"02340", "1049", "1048"} << "10" << "";
    QTest::newRow("front 01") << "Command2" << "01" << "" << front
                              << QList<QByteArray>{"02340", "1048", "1049"} << "01" << "";
    // The 0 in front would be refused by the front button, but the back button neither checks it
    // nor changes it, while its own 5 becomes 05.
    QTest::newRow("back 5 whatever the front holds")
        << "Command1" << "0" << "5" << back << QList<QByteArray>{"02341", "1048", "1053"} << "0"
        << "05";
}

void TestDecoderWindows::cutWindowSends()
{
    QFETCH(QString, button);
    QFETCH(QString, frontText);
    QFETCH(QString, backText);
    QFETCH(QString, question);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, frontAfter);
    QFETCH(QString, backAfter);

    cut window(m_ric->session(), m_ric.get());
    window.show();
    // Both fields are filled before the click, so the test also shows that a button leaves the
    // field of the other one alone.
    QTest::keyClicks(field(window, "Text1"), frontText);
    QTest::keyClicks(field(window, "Text2"), backText);
    m_boxes->answer(QMessageBox::Yes);
    click(window, qPrintable(button));
    expectSent(commands);
    QCOMPARE(m_boxes->seen().size(), 1);
    checkQuestion(0, question);
    QCOMPARE(field(window, "Text1")->text(), frontAfter);
    QCOMPARE(field(window, "Text2")->text(), backAfter);
}

void TestDecoderWindows::restoreAsksOnlyItsQuestion()
{
    cut window(m_ric->session(), m_ric.get());
    window.show();
    m_boxes->answer(QMessageBox::Yes);
    click(window, "Command4");
    // The order of the two commands counts. Both count fields are empty here, which must not bring
    // up the refusal that the cut buttons give for an empty count.
    expectSent({"023400", "023300"});
    QCOMPARE(m_boxes->seen().size(), 1);
    checkQuestion(0, QStringLiteral("Restore the complete barcode ?"));
    QCOMPARE(field(window, "Text1")->text(), QString());
    QCOMPARE(field(window, "Text2")->text(), QString());
}

void TestDecoderWindows::sendingWhileNotConnectedSaysSo_data()
{
    QTest::addColumn<bool>("lost");       // the scanner went away and is waited for; else Disconnect
    QTest::addColumn<bool>("typedCommand"); // the direct command window; else the cut window
    QTest::addColumn<QString>("notice");
    const QString notConnected =
        QStringLiteral("Nothing was sent: no port is connected. Connect the scanner's port, then send again.");
    const QString waited = QStringLiteral("Nothing was sent: the scanner on ttyV0 is disconnected, and the "
                                          "program waits for it to come back. Send again once it is connected.");
    QTest::newRow("cut, disconnected") << false << false << notConnected;
    QTest::newRow("cut, scanner lost") << true << false << waited;
    QTest::newRow("direct command, disconnected") << false << true << notConnected;
    QTest::newRow("direct command, scanner lost") << true << true << waited;
}

// The send takes its pauses, writes nothing, and then says so and why.
void TestDecoderWindows::sendingWhileNotConnectedSaysSo()
{
    QFETCH(bool, lost);
    QFETCH(bool, typedCommand);
    QFETCH(QString, notice);
    if (lost) {
        m_scanner->hangUp();
        // The session notices the hang-up only while events are processed, so the test waits for
        // the state to change. Clicking earlier could still find the session connected.
        // disconnectPort() in the other branch needs no such wait.
        QTRY_COMPARE(m_ric->session().state(), ScannerSession::State::WaitingForReturn);
    } else {
        m_ric->session().disconnectPort();
    }
    std::unique_ptr<QDialog> window;
    if (typedCommand)
        window = std::make_unique<direct>(m_ric->session(), m_ric.get());
    else
        window = std::make_unique<cut>(m_ric->session(), m_ric.get());
    window->show();
    QTest::keyClicks(field(*window, "Text1"), typedCommand ? "000603" : "3");
    // Answers are used in the order they are queued. The cut window asks its question first and
    // shows the notice after the send, so Yes must come before Ok; the direct window shows the
    // notice alone.
    if (!typedCommand)
        m_boxes->answer(QMessageBox::Yes);
    m_boxes->answer(QMessageBox::Ok);
    QElapsedTimer clock;
    clock.start();
    click(*window, typedCommand ? "Command1" : "Command2");
    // The pauses of a preamble and one frame (direct), or of three frames (cut).
    const qint64 pauses = typedCommand ? 200 : 600;
    // The click returns after the send has run its pauses, so the clock covers them. At 200 ms a
    // command, one direct command takes at least 200 ms and the three commands of a cut at least
    // 600 ms. There is no upper bound, so a slow machine does not fail the test.
    QVERIFY2(clock.elapsed() >= pauses, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_boxes->texts().size(), typedCommand ? 1 : 2);
    QCOMPARE(m_boxes->texts().last(), notice);
    QCOMPARE(m_boxes->seen().last().title, QStringLiteral("VARNOX"));
    QVERIFY(window->isVisible());
    // The count is padded to 03 once the question is answered with Yes, even though nothing could
    // be sent. The direct command stays as typed.
    QCOMPARE(field(*window, "Text1")->text(), typedCommand ? QStringLiteral("000603") : QStringLiteral("03"));
    expectNothingSent();
}

void TestDecoderWindows::quitDuringAPauseLetsTheSendFinish()
{
    cut window(m_ric->session(), m_ric.get());
    window.show();
    m_boxes->answer(QMessageBox::Yes);
    // Set up before the click, since the click does not return until the send is over. The two
    // restore commands take about 400 ms at 200 ms each, so 300 ms falls within the send. Having
    // the window as context drops the timer if the window is destroyed first.
    QTimer::singleShot(300, &window, [&] { window.findChild<QToolButton *>("Command3")->click(); });
    click(window, "Command4");
    QVERIFY(!window.isVisible());
    // Both commands must arrive, although the window was closed before the send ended.
    expectSent({"023400", "023300"});
}

void TestDecoderWindows::directWindowOpensInDesignState()
{
    direct window(m_ric->session(), m_ric.get());
    window.show();
    QCOMPARE(window.objectName(), QStringLiteral("direct"));
    QCOMPARE(window.windowTitle(), QStringLiteral("SEND DIRECT COMMAND"));
    QCOMPARE(window.size(), QSize(500, 169));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(224, 224, 224));
    QCOMPARE(window.findChild<QLabel *>("Label1")->text(),
             QStringLiteral("Type command string here (be sure to use the correct syntax or "
                            "command will not be executed)"));
    QCOMPARE(field(window, "Text1")->text(), QString());
    QCOMPARE(window.focusWidget(), field(window, "Text1"));
    // Only the start of the tab order is fixed here; the buttons are checked for their size and
    // for lying side by side instead.
    QCOMPARE(tabOrder(window, field(window, "Text1")).first(), QStringLiteral("Text1"));
    auto *send = window.findChild<QToolButton *>("Command1");
    auto *quit = window.findChild<QToolButton *>("Command3");
    QCOMPARE(send->text(), QStringLiteral("Set to Decoder"));
    QCOMPARE(quit->text(), QStringLiteral("Quit"));
    QCOMPARE(send->size(), quit->size());
    QVERIFY(send->x() < quit->x());
    QVERIFY(!send->icon().isNull() && !quit->icon().isNull());
    QCOMPARE(send->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    click(window, "Command3");
    QVERIFY(!window.isVisible());
}

// The text is sent without the blanks around it and otherwise unchanged, so <TAB> goes out as five
// characters and not as a tab. Three blanks leave an empty command, which is sent, whereas a field
// with nothing in it is refused. The é takes two bytes in UTF-8 but goes out as the single Latin-1
// byte e9.
void TestDecoderWindows::directWindowSends_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("only blanks: the empty command") << "   " << QByteArray();
    QTest::newRow("notation untranslated") << "0212@<TAB>" << QByteArray("0212@<TAB>");
    QTest::newRow("11 characters: 17 bytes") << "0123456789A" << QByteArray("0123456789A");
    QTest::newRow("Latin-1 character as its byte") << QString::fromUtf8("0212\xc3\xa9")
                                                   << QByteArray("0212\xe9");
    // The longest command accepted; directWindowRefuses_data() holds the case with one character
    // more.
    QTest::newRow("254 characters") << QString(254, QLatin1Char('7')) << QByteArray(254, '7');
}

void TestDecoderWindows::directWindowSends()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, command);
    direct window(m_ric->session(), m_ric.get());
    window.show();
    // setText() puts in the whole text at once, including the é and the 254 characters, without
    // simulating keys.
    field(window, "Text1")->setText(typed);
    click(window, "Command1");
    expectSent({command});
    // Unlike the other two windows, this one asks no question before it sends.
    QCOMPARE(m_boxes->seen().size(), 0);
    QCOMPARE(field(window, "Text1")->text(), typed);
}

void TestDecoderWindows::directSendsOnlyTheFrameOf000603()
{
    direct window(m_ric->session(), m_ric.get());
    window.show();
    QTest::keyClicks(field(window, "Text1"), "  000603  ");
    click(window, "Command1");
    // Hex text is compared instead of raw bytes so that a failure prints something readable.
    QCOMPARE(m_scanner->received().left(16).toHex(' '), decoderPreamble().toHex(' '));
    // Longer than the decoder settings window's 2.5 s before it reopens the port: nothing more is
    // sent and the port stays open throughout.
    QVERIFY(nothingHappensWithin(2800, [&] {
        // The limit is 16 bytes of preamble and 16 bytes of frame, 32 in all, so one byte more
        // ends the wait and fails. A port found closed at one of the checks does the same.
        return m_scanner->received().size() > 32 || !m_ric->session().link().isOpen();
    }));
    QCOMPARE(m_scanner->received().toHex(' '),
             (decoderPreamble() + QByteArray::fromHex("02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 47"))
                 .toHex(' '));
    // Adds what the comparison of the joined bytes cannot show: splitPackets() works on the
    // separate chunks as they arrived.
    const QString problem = checkPackets(splitPackets(m_scanner->chunks()),
                                         expectedPackets({"000603"}));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_ric->session().link().isOpen());
    QVERIFY(m_scanner->isOpenedByPeer());
    QVERIFY(!m_ric->findChild<QComboBox *>("Combo1")->isEnabled());
    QCOMPARE(m_boxes->seen().size(), 0);
    QVERIFY(window.isVisible());
}

// The euro sign has no Latin-1 byte, so the notice must name the character and its code point. The
// length is counted after the outer blanks are removed: one blank and 255 sevens are 256
// characters in the field, but the notice must say 255.
void TestDecoderWindows::directWindowRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // a part of the notice
    QTest::newRow("empty") << "" << "Set a correct value for Min Length";
    QTest::newRow("euro sign") << QString::fromUtf8("0212\xe2\x82\xac")
                               << QString::fromUtf8("\"\xe2\x82\xac\" (U+20AC)");
    QTest::newRow("255 characters") << QString(255, QLatin1Char('7')) << "at most 254 characters";
    QTest::newRow("255 characters once the blanks are removed")
        << QStringLiteral(" ") + QString(255, QLatin1Char('7')) << "255 characters long";
}

void TestDecoderWindows::directWindowRefuses()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    direct window(m_ric->session(), m_ric.get());
    window.show();
    field(window, "Text1")->setText(typed);
    // Moves the focus off the field first; otherwise the focus check below would pass even if the
    // refusal did not bring it back.
    window.findChild<QToolButton *>("Command1")->setFocus();
    m_boxes->answer(QMessageBox::Ok);
    click(window, "Command1");
    QCOMPARE(m_boxes->seen().size(), 1);
    const MessageBoxAnswerer::Seen seen = m_boxes->seen().first();
    // Looks for a part of the notice, so its other wording can change without touching the rows.
    QVERIFY2(seen.text.contains(message), qPrintable(seen.text));
    QCOMPARE(seen.title, QStringLiteral("VARNOX"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(window.focusWidget(), field(window, "Text1"));
    QCOMPARE(field(window, "Text1")->text(), typed);
    expectNothingSent();
}

// Creates the application object and runs the tests. The .moc file has to be included below
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestDecoderWindows)
#include "tst_decoderwindows.moc"
