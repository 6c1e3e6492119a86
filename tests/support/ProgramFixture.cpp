/*
 * Builds and tears down the running program around each test. startProgram() makes the folders,
 * the pseudo-terminal and the box answerer before any window, since openMainWindow() needs the
 * device folder and connectToScanner() needs both port and window.
 */
#include "ProgramFixture.h"

#include "PortEnumerator.h"
#include "WidgetActions.h"

#include <QComboBox>
#include <QTest>

void ProgramFixture::startProgram(Start start)
{
    m_dev = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dev->isValid() && m_data->isValid());
    m_scanner = std::make_unique<VirtualPort>(m_dev->path());
    QVERIFY(m_scanner->isValid());
    // Cleared before the window is made, so one test's settings do not reach the next.
    m_systemPorts.clear();
    m_ttyClassDir.clear();
    m_boxes = std::make_unique<MessageBoxAnswerer>();
    if (start == Start::NoWindow)
        return;
    openMainWindow();
    if (start == Start::Connected)
        connectToScanner();
}

RIC &ProgramFixture::openMainWindow()
{
    // The ports are asked for through the lambda, so later changes to m_systemPorts count; the tty
    // class folder is handed over once, here.
    m_ric = std::make_unique<RIC>(
        PortEnumerator(m_dev->path(), [this] { return m_systemPorts; }, QString(), m_ttyClassDir));
    m_ric->show();
    return *m_ric;
}

void ProgramFixture::connectToScanner()
{
    auto *ports = m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"));
    QVERIFY(ports);
    ports->setCurrentText(m_scanner->linkName());
    click(*m_ric, "Command1");
    QVERIFY(m_ric->session().isConnected());
    QTRY_VERIFY(m_scanner->readerSeesPeer());
}

void ProgramFixture::stopProgram()
{
    // The windows go before the port and the folders they use.
    m_boxes.reset();
    m_ric.reset();
    m_scanner.reset();
    m_data.reset();
    m_dev.reset();
}

void ProgramFixture::pressConnectExpectingComPortError(MessageBoxAnswerer::Seen &box)
{
    // Queued before the click, because the box waits for its answer inside it.
    m_boxes->answer(QMessageBox::Ok);
    click(*m_ric, "Command1");
    QCOMPARE(m_boxes->seen().size(), 1);
    box = m_boxes->seen().first();
    QCOMPARE(box.text, QStringLiteral("Com Port Error"));
    QCOMPARE(box.title, QStringLiteral("VARNOX"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
}
