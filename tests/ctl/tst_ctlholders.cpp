// varnoxctl started from a shell that opened the port first ("exec 8<>port"), against the
// virtual scanner: the descriptor it inherits is its own and never makes it name itself; the
// shell, or another program the shell passed the port to, is named; wrappers between the shell
// and varnoxctl that only hand the port on are not. A program of another user that locks the
// port is named too, though its descriptors cannot be read.
#include "PortHolders.h"
#include "VscanProcess.h"

#include <QFileInfo>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestCtlHolders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesTheShellNeverItself_data();
    void namesTheShellNeverItself();
    void namesAnotherUsersLockingProgram();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VscanProcess> m_vscan;
};

void TestCtlHolders::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
    m_vscan = std::make_unique<VscanProcess>(m_dir->filePath(QStringLiteral("dev/ttyV0")));
    QVERIFY(m_vscan->start());
}

void TestCtlHolders::cleanup()
{
    m_vscan.reset();
    m_dir.reset();
}

void TestCtlHolders::namesTheShellNeverItself_data()
{
    // bash, as people type at it (dash opens a command's redirection in the shell itself, which
    // then holds the port too). $1: the port, $2: varnoxctl; "; exit $?" keeps the shell from replacing itself with the command.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("holders"); // empty: the port opens

    QTest::newRow("the shell becomes varnoxctl")
        << QStringLiteral("exec 8<>\"$1\"; exec \"$2\" prefix --port ttyV0 5A") << QString();
    QTest::newRow("varnoxctl alone given the port")
        << QStringLiteral("\"$2\" prefix --port ttyV0 5A 8<>\"$1\"; exit $?") << QString();
    QTest::newRow("the shell keeps it")
        << QStringLiteral("exec 8<>\"$1\"; \"$2\" prefix --port ttyV0 5A; exit $?") << QStringLiteral("bash");
    QTest::newRow("the shell keeps it, through a wrapper")
        << QStringLiteral("exec 8<>\"$1\"; timeout 20 \"$2\" prefix --port ttyV0 5A; exit $?")
        << QStringLiteral("bash");
    QTest::newRow("the shell and a program it started")
        << QStringLiteral("exec 8<>\"$1\"; sleep 20 & \"$2\" prefix --port ttyV0 5A; s=$?; kill $!; exit $s")
        << QStringLiteral("bash, sleep");
}

void TestCtlHolders::namesTheShellNeverItself()
{
    QFETCH(QString, script);
    QFETCH(QString, holders);

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOX_DEVICE_DIR"), m_dir->filePath(QStringLiteral("dev")));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"),
                                       m_dir->filePath(QStringLiteral("dev/ttyV0")),
                                       QStringLiteral(VARNOXCTL_PATH)});
    // vscan goes on printing meanwhile; its output is read by the event loop.
    QVERIFY(QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 15000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    if (holders.isEmpty()) {
        QVERIFY2(shell.exitCode() == 0, qPrintable(err));
        QVERIFY(m_vscan->waitFor(QStringLiteral("port closed by the program")));
        return;
    }
    QCOMPARE(shell.exitCode(), 69);
    QVERIFY2(err.contains(QStringLiteral(" is in use by another program: ") + holders
                          + QStringLiteral(". ")),
             qPrintable(err));
}

// flock, run by root, holds the port; varnoxctl runs as nobody, who may open the port but not
// read root's descriptors.
void TestCtlHolders::namesAnotherUsersLockingProgram()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
        QSKIP("needs root and runuser");
    const QString link = m_dir->filePath(QStringLiteral("dev/ttyV0"));
    const QString program = m_dir->filePath(QStringLiteral("varnoxctl"));
    QVERIFY(QFile::copy(QStringLiteral(VARNOXCTL_PATH), program));
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                          | QFile::ReadOther | QFile::WriteOther;
    const auto entered = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOwner
                         | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(QFileInfo(link).canonicalFilePath(), everyone));
    for (const QString &path : {m_dir->path(), m_dir->filePath(QStringLiteral("dev")), program})
        QVERIFY(QFile::setPermissions(path, entered));
    LockingProgram holder(link);
    QVERIFY(holder.isHolding());

    QProcess other;
    other.start(QStringLiteral("runuser"),
                {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                 QStringLiteral("env"),
                 QStringLiteral("VARNOX_DEVICE_DIR=") + m_dir->filePath(QStringLiteral("dev")),
                 program, QStringLiteral("prefix"), QStringLiteral("--port"),
                 QStringLiteral("ttyV0"), QStringLiteral("5A")});
    QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 15000));
    const QString err = QString::fromUtf8(other.readAllStandardError());
    QVERIFY2(other.exitCode() == 69, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(" is in use by another program: flock. ")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCtlHolders)
#include "tst_ctlholders.moc"
