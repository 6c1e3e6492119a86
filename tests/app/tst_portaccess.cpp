// The main window's side of reaching a port: the port list takes typed text as it stands, a port
// that cannot be had says why in the "Com Port Error" box, and Quit ends the program on time even
// inside another handler's wait.
#include "RIC.h"

#include "PortHolders.h"
#include "ProcessCpu.h"
#include "ProgramFixture.h"
#include "VirtualPort.h"
#include "WidgetActions.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// The child program below runs outside any test function, where the checks of the shared click
// cannot report.
void clickButton(QWidget &window, const char *name)
{
    if (auto *button = window.findChild<QToolButton *>(QString::fromLatin1(name)))
        button->click();
}

// Run as a program of its own: connect, open "Decoder setting", leave it, and 300 ms into the
// one-second wait that follows press Quit, or close the main window with its close box. Reports
// the moment of the click and the CPU time used from then to the end on standard output.
int endDuringDecoderWait(int argc, char **argv, bool closeBox)
{
    // Declared first and so destroyed last: the window goes before the virtual port and its
    // folder, and the application outlives every widget.
    QApplication app(argc, argv);
    QTemporaryDir dev;
    VirtualPort scanner(dev.path());
    RIC window(PortEnumerator(dev.path(), {}));
    QObject::connect(&window, &RIC::programEnded, &app, [] { QCoreApplication::exit(0); });
    window.show();
    clickButton(window, "Command1");
    // The exit status tells the parent test how far the scenario came: 2 for no connection, 3 when
    // the event loop ended before the quit step, 0 otherwise.
    if (!window.session().isConnected())
        return 2;

    qint64 cpuAtQuit = -1;
    QElapsedTimer sinceDecoderClosed;
    QTimer driver;
    // Modal dialogs and nested waits run event loops of their own, so this timer keeps ticking
    // inside them. Each tick looks at what is on the screen and takes the step that fits.
    QObject::connect(&driver, &QTimer::timeout, &app, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->button(QMessageBox::Ok)->click();
        } else if (modal && modal->objectName() == QLatin1String("Decoder")) {
            // The clock starts when the dialog has really finished, not at the click that asks for
            // it, so the 300 ms are counted from the end of the dialog.
            QObject::connect(static_cast<QDialog *>(modal), &QDialog::finished, &app,
                             [&] { sinceDecoderClosed.start(); });
            clickButton(*modal, "Command3");
        } else if (sinceDecoderClosed.isValid() && sinceDecoderClosed.elapsed() >= 300) {
            // Stopped before the click, because the click may run an event loop itself and a
            // further tick would press Quit again.
            driver.stop();
            cpuAtQuit = processCpuMs();
            std::printf("quit %lld\n", static_cast<long long>(VirtualPort::elapsedMs()));
            // Standard output is a pipe here and therefore buffered; without the flush the parent
            // would see this line only at exit, too late to be waiting for it.
            std::fflush(stdout);
            if (closeBox)
                window.close();
            else
                clickButton(window, "Command3");
        }
    });
    driver.start(10);
    // Clicked from inside app.exec(), since QCoreApplication::exit() has no effect while no event
    // loop is running.
    QTimer::singleShot(0, &window, [&] { clickButton(window, "Command88"); });
    app.exec();
    std::printf("cpu %lld\n", static_cast<long long>(processCpuMs() - cpuAtQuit));
    return cpuAtQuit < 0 ? 3 : 0;
}

} // namespace

// QObject has to stay the first base class, as moc requires. Qt Test runs init() and cleanup()
// around every data row, so each row starts with a fresh program and window.
class TestPortAccess : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portListTakesTypedTextAsItStands();
    void comPortErrorSaysWhy_data();
    void comPortErrorSaysWhy();
    void endsOnTimeInsideAnotherWait_data();
    void endsOnTimeInsideAnotherWait();

private:
    QComboBox *combo() { return m_ric->findChild<QComboBox *>(QStringLiteral("Combo1")); }

};

void TestPortAccess::init()
{
    startProgram(Start::NoWindow);
    // Set between starting the fixture and opening the window, so that the window finds these
    // names when it first fills its port list.
    m_systemPorts = {QStringLiteral("ttyS0"), QStringLiteral("ttyS1")};
    openMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_ric.get()));
}

void TestPortAccess::cleanup()
{
    stopProgram();
}

void TestPortAccess::portListTakesTypedTextAsItStands()
{
    const QStringList items{"ttyS0", "ttyS1", "ttyV0"};
    combo()->setFocus();
    combo()->lineEdit()->selectAll();
    QTest::keyClicks(combo(), QStringLiteral("tty"));
    QCOMPARE(combo()->currentText(), QStringLiteral("tty"));
    // Inline completion would have extended "tty" to a listed name and left the added part
    // selected; an empty selection shows that nothing was added.
    QCOMPARE(combo()->lineEdit()->selectedText(), QString());
    QTest::keyClick(combo(), Qt::Key_Return);
    QCOMPARE(combo()->currentText(), QStringLiteral("tty"));
    // By default an editable QComboBox adds the typed text to its list on Return; an unchanged
    // count shows that this one does not.
    QCOMPARE(combo()->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(combo()->itemText(i), items.at(i));

    // What is typed is what Connect opens.
    combo()->lineEdit()->selectAll();
    QTest::keyClicks(combo(), QStringLiteral("ttyV"));
    QTest::keyClick(combo(), Qt::Key_0);
    QCOMPARE(combo()->currentText(), QStringLiteral("ttyV0"));
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    QVERIFY(m_boxes->seen().isEmpty());
}

// The cause selects the branch that sets up the failure. "permission" is not compared there but
// handled by the final else, so a new or misspelt cause would run as that case.
void TestPortAccess::comPortErrorSaysWhy_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("advice"); // parts of the informative text
    QTest::newRow("typed port that does not exist")
        << "missing" << QStringList{"ttyNOPE3 does not exist", "unplugged", "the port list shows the ports there are now"};
    // ttyS1 is only a name in m_systemPorts; the temporary device folder holds nothing under it.
    QTest::newRow("listed port that is not there") << "picked" << QStringList{"ttyS1 does not exist"};
    QTest::newRow("nothing chosen") << "empty" << QStringList{"No port is chosen"};
    QTest::newRow("typed path outside the device folder")
        << "outside" << QStringList{"/tmp/ttyV0 is not in the device folder"};
    QTest::newRow("not a serial port") << "file" << QStringList{"ttyFile is not a serial port"};
    QTest::newRow("held by another program")
        << "held" << QStringList{"is in use by another program: flock.", "Close that program"};
    QTest::newRow("lock file of a live process")
        << "lock file" << QStringList{"is in use by another program: sleep (PID ", "Close that program"};
    QTest::newRow("permission denied")
        << "permission" << QStringList{"not allowed to use", "group dialout", "sudo usermod -aG dialout",
                                       "log in again", "new login"};
}

void TestPortAccess::comPortErrorSaysWhy()
{
    QFETCH(QString, cause);
    QFETCH(QStringList, advice);
    const QDir dir(m_dev->path());
    std::unique_ptr<LockingProgram> holder;
    std::unique_ptr<UnopenableNode> node;
    QProcess lockOwner;
    // The lock's name is the port's path with every slash turned into an underscore: /tmp/x/ttyV0
    // gives LCK.._tmp_x_ttyV0.
    QFile lockFile(QStringLiteral("/var/lock/LCK..") + QString(m_scanner->linkPath()).replace(u'/', u'_'));
    // Runs on every way out, including the early returns inside QVERIFY and QSKIP, so neither the
    // sleep process nor the lock file is left for the next row. It must follow both objects it
    // uses, to run before they are destroyed.
    const auto cleanUp = qScopeGuard([&] {
        lockOwner.kill();
        lockOwner.waitForFinished();
        lockFile.remove();
    });
    QString port = m_scanner->linkName();
    if (cause == "missing") {
        port = QStringLiteral("ttyNOPE3");
    } else if (cause == "picked") {
        port = QStringLiteral("ttyS1");
    } else if (cause == "empty") {
        port = QString();
    } else if (cause == "outside") {
        port = QStringLiteral("/tmp/ttyV0");
    } else if (cause == "file") {
        QFile file(dir.filePath(QStringLiteral("ttyFile")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        port = QStringLiteral("ttyFile");
    } else if (cause == "held") {
        holder = std::make_unique<LockingProgram>(m_scanner->linkPath());
        QVERIFY(holder->isHolding());
    } else if (cause == "lock file") {
        if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
            QSKIP("no writable lock folder");
        // The owner has to be alive while Connect is pressed, or the lock would count as left
        // behind; sixty seconds outlast the row.
        lockOwner.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(lockOwner.waitForStarted());
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        // The process number is padded to ten characters and ended by a newline, hence 11 bytes:
        // 4321 becomes six spaces, 4321 and the newline.
        QVERIFY(lockFile.write(QByteArray::number(lockOwner.processId()).rightJustified(10) + '\n') == 11);
        // Closed now so that the number is in the file, not in a buffer, when Connect reads it.
        lockFile.close();
    } else {
        node = std::make_unique<UnopenableNode>(dir.filePath(QStringLiteral("nodev")), m_scanner->linkPath());
        if (!node->isValid())
            QSKIP("needs root and a file system without devices");
        port = QStringLiteral("ttyP0");
        QVERIFY(QFile::link(node->path(), dir.filePath(port)));
    }
    // Lists again because some branches have just put a new entry into the device folder.
    m_ric->ListComPorts();
    const QStringList listed{"ttyS0", "ttyS1", "ttyV0"};
    // Picking moves the current index, while typing changes only the edit text; both ways of
    // naming a port are covered.
    if (cause == "picked")
        combo()->setCurrentIndex(combo()->findText(port));
    else
        combo()->setEditText(port);

    MessageBoxAnswerer::Seen box;
    pressConnectExpectingComPortError(box);
    // A failed check inside the helper returns only from the helper, so the failure has to be
    // asked for here before the box is examined.
    if (QTest::currentTestFailed())
        return;
    for (const QString &part : advice)
        QVERIFY2(box.informativeText.contains(part), qPrintable(box.informativeText));
    QVERIFY(!m_ric->session().isConnected());
    // A lock whose owner is alive must survive the attempt; for the other causes the first half is
    // true and nothing is checked.
    QVERIFY(cause != "lock file" || lockFile.exists());
    // What was picked or typed stays, to be corrected, and the list is as it was.
    QVERIFY(combo()->isEnabled());
    QCOMPARE(combo()->currentText(), port);
    if (cause == "picked")
        QCOMPARE(combo()->currentIndex(), 1);
    // These two causes add an entry of their own to the device folder, so the list is not compared
    // with the three usual names.
    if (cause != "permission" && cause != "file") {
        QCOMPARE(combo()->count(), listed.size());
        for (int i = 0; i < listed.size(); ++i)
            QCOMPARE(combo()->itemText(i), listed.at(i));
    }
}

// The scenario runs as a process of its own, so that "ends" means the process is gone. Quit
// takes its own second; the close box ends the program with the window. The upper bounds leave
// room for a sanitizer build's exit on a busy machine, and still catch a second wait.
void TestPortAccess::endsOnTimeInsideAnotherWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("withinMs");
    // At the press about 700 ms of the decoder's wait remain. Quit's own second followed by that
    // rest would take about 1700 ms and break the 1600 limit; closing that sat out the rest would
    // break the 300.
    QTest::newRow("Quit") << "--quit-during-decoder-wait" << 1000 << 1600;
    QTest::newRow("close box") << "--close-during-decoder-wait" << 0 << 300;
}

void TestPortAccess::endsOnTimeInsideAnotherWait()
{
    QFETCH(QString, how);
    QFETCH(int, atLeastMs);
    QFETCH(int, withinMs);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The test starts its own executable again; main() recognises the option and plays the
    // scenario instead of the tests.
    program.start(QCoreApplication::applicationFilePath(), {how});
    QVERIFY(program.waitForStarted());
    // The long limit covers start-up, connecting and the dialog, none of which counts in the
    // measured time.
    QVERIFY(program.waitForReadyRead(15000));
    const QByteArray quitLine = program.readLine().trimmed();
    QVERIFY2(quitLine.startsWith("quit "), quitLine.constData());
    const qint64 quitAt = quitLine.mid(5).toLongLong();
    QVERIFY(program.waitForFinished(5000));
    // Taken directly after the process is gone, before any check can add to it. It is subtracted
    // from a time the child printed, so elapsedMs() must count from the same origin in both
    // processes.
    const qint64 endedAt = VirtualPort::elapsedMs();
    QCOMPARE(program.exitCode(), 0);
    const QByteArray cpuLine = program.readAllStandardOutput().trimmed();
    QVERIFY2(cpuLine.startsWith("cpu "), cpuLine.constData());
    const qint64 cpu = cpuLine.mid(4).toLongLong();

    QVERIFY2(endedAt - quitAt >= atLeastMs, qPrintable(QString::number(endedAt - quitAt)));
    QVERIFY2(endedAt - quitAt < withinMs, qPrintable(QString::number(endedAt - quitAt)));
    // Waiting in an event loop costs next to nothing, whereas a loop that spun through Quit's
    // second would use about 1000 ms.
    QVERIFY2(cpu < 100, qPrintable(QStringLiteral("%1 ms CPU").arg(cpu)));
}

int main(int argc, char **argv)
{
    // Checked before the QApplication below is made: the scenario creates its own, and a process
    // may have only one.
    if (argc > 1 && qstrcmp(argv[1], "--quit-during-decoder-wait") == 0)
        return endDuringDecoderWait(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--close-during-decoder-wait") == 0)
        return endDuringDecoderWait(argc, argv, true);
    QApplication app(argc, argv);
    TestPortAccess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portaccess.moc"
