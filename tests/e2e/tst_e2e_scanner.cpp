// The program's own windows, in-process, against the virtual scanner process on the far side of a
// pseudo-terminal: settings sent from a window change the scanner's model, and codes scanned
// afterwards arrive in the scan data window as the scanner now sends them.
#include "ScannerSession.h"
#include "Decoder.h"
#include "LENA.h"
#include "MessageBoxAnswerer.h"
#include "ModalWatcher.h"
#include "NothingHappens.h"
#include "PREFSUFF.h"
#include "PortEnumerator.h"
#include "RIC.h"
#include "RX.h"
#include "VscanProcess.h"
#include "WidgetActions.h"
#include "cut.h"
#include "direct.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

const QString PortName = QStringLiteral("ttyVSCAN0");

void type(QWidget &window, const char *fieldName, const QString &text)
{
    auto *field = window.findChild<QLineEdit *>(QString::fromLatin1(fieldName));
    QVERIFY2(field, fieldName);
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void codesArriveWhole();
    void cutFromTheWindowCutsScannedCodes_data();
    void cutFromTheWindowCutsScannedCodes();
    void minimumLengthHoldsBackShortCodes_data();
    void minimumLengthHoldsBackShortCodes();
    void prefixAndSuffixFromTheWindowAreAdded_data();
    void prefixAndSuffixFromTheWindowAreAdded();
    void restartFromTheDecoderWindowEndsConnected();
    void secondSendDuringAPauseLeavesWhatWasConfirmed_data();
    void secondSendDuringAPauseLeavesWhatWasConfirmed();
    void directSendBeforeTheReopeningGoesNowhere();

private:
    // Opens the scan data window in serial mode, scans the codes and returns what the window
    // received once expectedEntries entries are in (or the time is up).
    QByteArray scanIntoWindow(const QByteArrayList &codes, int expectedEntries);

    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<VscanProcess> m_scanner;
    std::unique_ptr<RIC> m_ric;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};

void TestEndToEnd::init()
{
    m_dev = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid() && m_data->isValid());
    m_scanner = std::make_unique<VscanProcess>(
        m_dev->filePath(PortName),
        QStringList{QStringLiteral("--every"), QStringLiteral("0"), QStringLiteral("--state")});
    QVERIFY2(m_scanner->start(), qPrintable(m_scanner->output() + m_scanner->errors()));

    m_ric = std::make_unique<RIC>(PortEnumerator(m_dev->path(), {}));
    m_ric->show();
    auto *ports = m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"));
    QVERIFY(ports->findText(PortName) >= 0); // the scanner's link is offered like any port
    ports->setCurrentText(PortName);
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));
    m_boxes = std::make_unique<MessageBoxAnswerer>();
}

void TestEndToEnd::cleanup()
{
    // Whatever the program sent, the scanner's own decoder found nothing wrong with it.
    if (m_scanner) {
        const QStringList faults = m_scanner->faults();
        QVERIFY2(faults.isEmpty(), qPrintable(m_scanner->output()));
    }
    if (m_boxes)
        QCOMPARE(m_boxes->pending(), 0);
    m_boxes.reset();
    m_ric.reset();
    m_scanner.reset();
    m_data.reset();
    m_dev.reset();
}

QByteArray TestEndToEnd::scanIntoWindow(const QByteArrayList &codes, int expectedEntries)
{
    RX rx(m_ric->session(), RX::Mode::Serial, m_data->path(), m_ric.get());
    rx.show();
    m_scanner->mark();
    for (const QByteArray &code : codes)
        m_scanner->scan(code);
    if (!QTest::qWaitFor([&] { return m_scanner->scansReported() >= codes.size(); }, 5000))
        return "<the scanner did not report every scan>";
    if (!QTest::qWaitFor([&] { return rx.entryCount() >= expectedEntries; }, 3000))
        return "<too few entries: " + rx.listBytes().value_or(QByteArray()) + '>';
    // An entry beyond the expected would be in by now; the bytes compared below show it.
    (void)nothingHappensWithin(100, [&] { return rx.entryCount() > expectedEntries; });
    const QByteArray received = rx.listBytes().value_or("<not serial>");
    // The list shows each entry without its line end.
    const QStringList shown = shownRows(rx, "Text1");
    if (shown.join(QLatin1Char('\n')) + QLatin1Char('\n') != QString::fromLatin1(received).remove(QLatin1Char('\r')))
        return "<shown differently: " + shown.join(QLatin1Char('|')).toLatin1() + '>';
    rx.close();
    return received;
}

// Without settings a code goes through unchanged: the baseline the other cases change.
void TestEndToEnd::codesArriveWhole()
{
    QCOMPARE(m_scanner->lastState(QStringLiteral("cut:")),
             QStringLiteral("cut: 0 from the front, 0 from the back"));
    QCOMPARE(scanIntoWindow({"code39:ABC-12345", "code128:VARNOX-0001"}, 2),
             QByteArray("ABC-12345\r\nVARNOX-0001\r\n"));
}

void TestEndToEnd::cutFromTheWindowCutsScannedCodes_data()
{
    // Each action: "front N" / "back N" types N and sends it with its button, "restore" restores.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("received"); // for the scanned code 12345678901234

    QTest::newRow("front 2") << QStringList{"front 2"} << "cut: 2 from the front, 0 from the back"
                             << QByteArray("345678901234\r\n");
    QTest::newRow("back 3") << QStringList{"back 3"} << "cut: 0 from the front, 3 from the back"
                            << QByteArray("12345678901\r\n");
    QTest::newRow("both ends") << QStringList{"front 2", "back 3"}
                               << "cut: 2 from the front, 3 from the back"
                               << QByteArray("345678901\r\n");
    QTest::newRow("two-digit count") << QStringList{"back 12"}
                                     << "cut: 0 from the front, 12 from the back"
                                     << QByteArray("12\r\n");
    QTest::newRow("restore after a cut") << QStringList{"front 2", "back 3", "restore"}
                                         << "cut: 0 from the front, 0 from the back"
                                         << QByteArray("12345678901234\r\n");
}

void TestEndToEnd::cutFromTheWindowCutsScannedCodes()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, state);
    QFETCH(QByteArray, received);

    {
        cut window(m_ric->session(), m_ric.get());
        window.show();
        for (const QString &action : actions) {
            const QStringList words = action.split(QLatin1Char(' '));
            m_boxes->answer(QMessageBox::Yes);
            if (words[0] == QLatin1String("front")) {
                type(window, "Text1", words[1]);
                click(window, "Command2");
            } else if (words[0] == QLatin1String("back")) {
                type(window, "Text2", words[1]);
                click(window, "Command1");
            } else {
                click(window, "Command4");
            }
        }
        click(window, "Command3");
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_scanner->lastState(QStringLiteral("cut:")), state, 3000);
    QCOMPARE(scanIntoWindow({"code39:12345678901234"}, 1), received);
}

void TestEndToEnd::minimumLengthHoldsBackShortCodes_data()
{
    QTest::addColumn<int>("listIndex"); // in the window's symbology list
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("state");

    QTest::newRow("Code 39, 5") << 0 << "code39" << "5" << "Code 39 5, Code128 1,";
    QTest::newRow("ITF-25, 6") << 4 << "itf25" << "6" << "Codabar 1, ITF-25 6, Industrial-25 1,";
    QTest::newRow("Plessey, 12") << 9 << "plessey" << "12" << "MSI_plessey 1, Plessey 12";
}

void TestEndToEnd::minimumLengthHoldsBackShortCodes()
{
    QFETCH(int, listIndex);
    QFETCH(QString, tag);
    QFETCH(QString, typed);
    QFETCH(QString, state);

    {
        LENA window(m_ric->session(), m_ric.get());
        window.show();
        window.findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(listIndex);
        type(window, "Text1", typed);
        m_boxes->answer(QMessageBox::Yes);
        click(window, "Command2");
        click(window, "Command3");
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        m_scanner->lastState(QStringLiteral("minimum length:")).contains(state), 3000);

    // One digit short is held back; the minimum itself goes through, and so does a short code of
    // another symbology, whose minimum is still 1.
    const int minimum = typed.toInt();
    const QByteArray tooShort = QByteArray("1234567890123").left(minimum - 1);
    const QByteArray justLongEnough = QByteArray("1234567890123").left(minimum);
    const QByteArray other = tag == QLatin1String("code39") ? "code128:7" : "code39:7";
    const QByteArray t = tag.toLatin1() + ':';
    QCOMPARE(scanIntoWindow({t + tooShort, t + justLongEnough, other}, 2),
             justLongEnough + "\r\n7\r\n");
    QVERIFY(m_scanner->output().contains(
        QStringLiteral("\"%1\" held back").arg(QString::fromLatin1(tooShort))));
}

void TestEndToEnd::prefixAndSuffixFromTheWindowAreAdded_data()
{
    // Each send: "prefix" or "suffix", then the six boxes' hexadecimal codes ("" for an empty box).
    QTest::addColumn<QList<QStringList>>("sends");
    QTest::addColumn<QString>("prefixState");
    QTest::addColumn<QString>("suffixState");
    QTest::addColumn<QByteArray>("received"); // for the scanned code 12345

    QTest::newRow("prefix")
        << QList<QStringList>{{"prefix", "41", "62"}} << "prefix: \"Ab\" (41 62)"
        << "suffix: none" << QByteArray("Ab12345\r\n");
    QTest::newRow("suffix of a control character")
        << QList<QStringList>{{"suffix", "9"}} << "prefix: none" << "suffix: \"<TAB>\" (09)"
        << QByteArray("12345\t\r\n");
    QTest::newRow("boxes 1, 3 and 6 filled")
        << QList<QStringList>{{"prefix", "5B", "", "2D", "", "", "7e"}}
        << "prefix: \"[-~\" (5B 2D 7E)" << "suffix: none" << QByteArray("[-~12345\r\n");
    QTest::newRow("prefix and suffix")
        << QList<QStringList>{{"prefix", "3C"}, {"suffix", "3E", "3E"}} << "prefix: \"<\" (3C)"
        << "suffix: \">>\" (3E 3E)" << QByteArray("<12345>>\r\n");
    QTest::newRow("a second prefix replaces the first")
        << QList<QStringList>{{"prefix", "41", "42"}, {"prefix", "43"}} << "prefix: \"C\" (43)"
        << "suffix: none" << QByteArray("C12345\r\n");
}

void TestEndToEnd::prefixAndSuffixFromTheWindowAreAdded()
{
    QFETCH(QList<QStringList>, sends);
    QFETCH(QString, prefixState);
    QFETCH(QString, suffixState);
    QFETCH(QByteArray, received);

    {
        PREFSUFF window(m_ric->session(), m_ric.get());
        window.show();
        for (const QStringList &send : sends) {
            for (int row = 1; row <= 6; ++row)
                type(window, qPrintable(QStringLiteral("Text%1").arg(row)), send.value(row));
            m_boxes->answer(QMessageBox::Yes);
            click(window, send[0] == QLatin1String("prefix") ? "Command2" : "Command1");
        }
        click(window, "Command3");
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_scanner->lastState(QStringLiteral("prefix:")), prefixState, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_scanner->lastState(QStringLiteral("suffix:")), suffixState, 3000);
    QCOMPARE(scanIntoWindow({"code39:12345"}, 1), received);
}

// "000603" makes the scanner restart its line: its port goes away and comes back a second later.
// The decoder settings window, opened from the main window as a user does, reopens the port after
// its delay; the program ends connected to the scanner that came back, and codes arrive again.
void TestEndToEnd::restartFromTheDecoderWindowEndsConnected()
{
    QFile catalogue(m_data->filePath(QStringLiteral("varnoxcmd.txt")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("Interface: USB V COM;000603\r\n");
    catalogue.close();
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(m_data->path()); // the window reads its catalogue from the working folder

    struct Observed
    {
        bool windowSeen = false;
        bool selected = false;
        bool portWentAway = false;
        bool indicatorRed = false;
        bool portCameBack = false;
        bool reopened = false;
        qint64 reopenedAfterMs = -1;
        bool quitEnabledAgain = false;
    } observed;

    WhenModal<Decoder> inWindow([&](Decoder &shown) {
        Decoder *window = &shown;
        observed.windowSeen = true;
        observed.selected = window->selectedCommand() == "000603";
        m_scanner->mark();
        QElapsedTimer clock;
        clock.start();
        click(*window, "Command1");
        observed.portWentAway = m_scanner->waitFor(QStringLiteral("gone; it comes back"));
        observed.indicatorRed =
            QTest::qWaitFor([&] { return !m_ric->session().isConnected(); }, 2000);
        observed.portCameBack = m_scanner->waitFor(QStringLiteral("ready: connect the program"));
        observed.reopened = m_scanner->waitFor(QStringLiteral("port opened by a program"), 6000);
        observed.reopenedAfterMs = clock.elapsed();
        auto *quit = window->findChild<QToolButton *>(QStringLiteral("Command3"));
        observed.quitEnabledAgain = QTest::qWaitFor([&] { return quit->isEnabled(); }, 3000);
        if (observed.quitEnabledAgain)
            click(*window, "Command3");
        else
            window->done(QDialog::Rejected); // so the test ends instead of hanging
    });
    m_boxes->answer(QMessageBox::Ok); // the reminder before the window opens
    click(*m_ric, "Command88");
    QDir::setCurrent(workingFolder);

    QVERIFY(observed.windowSeen);
    QVERIFY(observed.selected);
    QVERIFY2(observed.portWentAway, qPrintable(m_scanner->output()));
    QVERIFY(observed.indicatorRed);
    QVERIFY2(observed.portCameBack, qPrintable(m_scanner->output()));
    QVERIFY2(observed.reopened, qPrintable(m_scanner->output()));
    QVERIFY2(observed.reopenedAfterMs >= ScannerSession::ReopenDelayMs,
             qPrintable(QString::number(observed.reopenedAfterMs)));
    QVERIFY(observed.quitEnabledAgain);
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("Be sure that scanner is set in VCOM or RS232 mode")});

    // Connected as after Connect, to the scanner that came back.
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_ric->session().link().isOpen());
    QVERIFY(!m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"))->isEnabled());
    QCOMPARE(scanIntoWindow({"code128:AFTER-RESTART"}, 1), QByteArray("AFTER-RESTART\r\n"));
}

void TestEndToEnd::secondSendDuringAPauseLeavesWhatWasConfirmed_data()
{
    QTest::addColumn<bool>("prefixWindow"); // else the cut window
    QTest::addColumn<QString>("afterFirst");  // a "state" line, as lastState() returns it
    QTest::addColumn<QString>("afterSecond");
    QTest::addColumn<QByteArray>("received"); // for the scanned code 12345678901234

    QTest::newRow("prefix, then suffix")
        << true << "prefix: \"SSSSSS\" (53 53 53 53 53 53)"
        << "suffix: \"SSSSSS\" (53 53 53 53 53 53)" << QByteArray("SSSSSS12345678901234SSSSSS\r\n");
    QTest::newRow("cut front, then cut back")
        << false << "cut: 2 from the front, 0 from the back"
        << "cut: 2 from the front, 3 from the back" << QByteArray("345678901\r\n");
}

// The second button is pressed 0.4 s into the first send, as a user moving on quickly does: it is
// not available then, so the scanner ends with the first setting whole; pressed again once the
// first has ended, it goes out whole after it.
void TestEndToEnd::secondSendDuringAPauseLeavesWhatWasConfirmed()
{
    QFETCH(bool, prefixWindow);
    QFETCH(QString, afterFirst);
    QFETCH(QString, afterSecond);
    QFETCH(QByteArray, received);
    const auto setting = [](const QString &state) { return state.section(QLatin1Char(' '), 0, 0); };

    std::unique_ptr<QDialog> window;
    if (prefixWindow) {
        window = std::make_unique<PREFSUFF>(m_ric->session(), m_ric.get());
        for (int row = 1; row <= 6; ++row)
            type(*window, qPrintable(QStringLiteral("Text%1").arg(row)), QStringLiteral("53"));
    } else {
        window = std::make_unique<cut>(m_ric->session(), m_ric.get());
        type(*window, "Text1", QStringLiteral("2"));
        type(*window, "Text2", QStringLiteral("3"));
    }
    window->show();
    const char *first = "Command2"; // "Set Prefix", "Cut from front"
    const char *second = "Command1"; // "Set Suffix", "Cut from back"
    auto *secondButton = window->findChild<QToolButton *>(QLatin1String(second));

    bool secondTried = false;
    bool secondWasAvailable = true;
    QTimer answered;
    answered.setInterval(10);
    connect(&answered, &QTimer::timeout, this, [&] {
        if (m_boxes->seen().isEmpty())
            return;
        answered.stop();
        QTimer::singleShot(400, window.get(), [&] {
            secondWasAvailable = secondButton->isEnabled();
            click(*window, second);
            secondTried = true;
        });
    });
    answered.start();
    m_boxes->answer(QMessageBox::Yes);
    click(*window, first);
    QVERIFY(secondTried);
    QVERIFY(!secondWasAvailable);
    QTRY_COMPARE_WITH_TIMEOUT(m_scanner->lastState(setting(afterFirst)), afterFirst, 3000);
    QCOMPARE(m_boxes->seen().size(), 1);

    m_boxes->answer(QMessageBox::Yes);
    click(*window, second);
    QTRY_COMPARE_WITH_TIMEOUT(m_scanner->lastState(setting(afterSecond)), afterSecond, 3000);
    QCOMPARE(m_scanner->lastState(setting(afterFirst)), prefixWindow ? afterFirst : afterSecond);
    click(*window, "Command3");
    QCOMPARE(scanIntoWindow({"code39:12345678901234"}, 1), received);
}

// Between "000603" and the reopening of the port the direct command window cannot send: a command
// sent then would be lost with the scanner's line, or split by the reopening.
void TestEndToEnd::directSendBeforeTheReopeningGoesNowhere()
{
    QFile catalogue(m_data->filePath(QStringLiteral("varnoxcmd.txt")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("Interface: USB V COM;000603\r\n");
    catalogue.close();
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(m_data->path());
    Decoder settings(m_ric->session(), m_ric.get());
    QDir::setCurrent(workingFolder);
    settings.show();
    direct typed(m_ric->session(), m_ric.get());
    typed.show();
    type(typed, "Text1", QStringLiteral("003205"));

    click(settings, "Command1");
    QVERIFY(m_scanner->waitFor(QStringLiteral("gone; it comes back")));
    auto *send = typed.findChild<QToolButton *>(QStringLiteral("Command1"));
    QVERIFY(!send->isEnabled());
    click(typed, "Command1");

    auto *quit = settings.findChild<QToolButton *>(QStringLiteral("Command3"));
    QTRY_VERIFY_WITH_TIMEOUT(quit->isEnabled(), 15000);
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_scanner->waitFor(QStringLiteral("port opened by a program")));
    QVERIFY(!m_scanner->output().contains(QStringLiteral("command \"003205\"")));
    QCOMPARE(m_scanner->lastState(QStringLiteral("minimum length:")).contains("Code 39 1,"), true);

    QVERIFY(send->isEnabled());
    click(typed, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_scanner->lastState(QStringLiteral("minimum length:")).contains("Code 39 5,"), 3000);
    QCOMPARE(m_scanner->output().count(QStringLiteral("command \"003205\"")), 1);
    QVERIFY(m_boxes->seen().isEmpty());
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e_scanner.moc"
