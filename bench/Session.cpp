/*
 * Brings up the program against a pseudo-terminal and connects it by driving the main window's own
 * widgets. Any obstacle is kept as text in m_failure, which reportFailure() prints.
 */
#include "Session.h"

#include "Connection.h"
#include "Startup.h"
#include "Waits.h"

#include <QComboBox>
#include <QToolButton>

#include <cstdio>

Session::Session()
    : m_scanner(m_dev.path(), QStringLiteral("ttyB0")), m_ric(startProgram(m_dev.path()))
{
    if (!m_scanner.isValid()) {
        m_failure = QStringLiteral("no pseudo-terminal");
        return;
    }
    m_ric->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentText(m_scanner.linkName());
    // The connection is checked straight after the click, so connecting has to complete within it;
    // otherwise it counts as a failure.
    m_ric->findChild<QToolButton *>(QStringLiteral("Command1"))->click();
    if (!m_ric->connection().isConnected())
        m_failure = QStringLiteral("could not connect: %1").arg(m_ric->comm1().errorString());
    WaitMilliseconds(100);
}

Session::~Session() = default;

void useOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool Session::reportFailure() const
{
    if (m_failure.isEmpty())
        return false;
    std::fprintf(stderr, "%s\n", qPrintable(m_failure));
    return true;
}
