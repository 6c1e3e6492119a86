// SIGTERM, SIGINT and SIGHUP end the program as Quit does: the port closed and its lock file gone,
// a second later. A save under way when one arrives finishes first, so DATA.TXT holds the whole
// block or none of it; a question open when one arrives is never taken as answered.
#include "VirtualPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int Codes = 1'000'000; // 12 MB: a block that takes a while to write
const QByteArray OldContent = "OLD\r\r\n";

QByteArray block()
{
    QByteArray bytes;
    bytes.reserve(Codes * 12 + 1);
    for (int i = 0; i < Codes; ++i)
        bytes += QByteArray::number(i).rightJustified(9, '0').prepend('C') + "\r\n";
    bytes.chop(1);
    return bytes + "\r\n";
}

// The lock files that name the port, in the system's lock folder.
QStringList lockFilesOf(const QString &linkName)
{
    return QDir(QStringLiteral("/run/lock"))
        .entryList({QStringLiteral("LCK..*") + linkName + QLatin1Char('*')}, QDir::Files);
}

} // namespace

class TestTermination : public QObject
{
    Q_OBJECT

private slots:
    void endsAsQuitDoes_data();
    void endsAsQuitDoes();
};

void TestTermination::endsAsQuitDoes_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("whileSaving"); // else while the append question is open
    QTest::newRow("SIGTERM while DATA.TXT grows") << int(SIGTERM) << true;
    QTest::newRow("SIGINT while DATA.TXT grows") << int(SIGINT) << true;
    QTest::newRow("SIGHUP while DATA.TXT grows") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM while the question is open") << int(SIGTERM) << false;
}

void TestTermination::endsAsQuitDoes()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, whileSaving);
    QTemporaryDir dev;
    QTemporaryDir data;
    QVERIFY(dev.isValid() && data.isValid());
    // Lock files lie in one folder for the whole system: a name no other suite uses.
    VirtualPort scanner(dev.path(), QStringLiteral("ttyVTERM%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(scanner.isValid());
    // Should the program leave its lock files after all, the test takes them away once it has
    // failed on them, so they trouble nothing after it.
    const auto removeLockFiles = qScopeGuard([name = scanner.linkName()] {
        for (const QString &lock : lockFilesOf(name))
            QFile::remove(QStringLiteral("/run/lock/") + lock);
    });
    const QString dataPath = QDir(data.path()).filePath(QStringLiteral("DATA.TXT"));
    {
        QFile file(dataPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(OldContent), OldContent.size());
    }

    QProcess program;
    program.setWorkingDirectory(data.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A run started in the background has SIGINT ignored, and the program keeps a signal it was
    // started ignoring: each gets back its default, as for a program started from a desktop.
    program.setChildProcessModifier([] {
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ::signal(number, SIG_DFL);
    });
    program.start(QStringLiteral(PROGRAM_SAVING),
                  {dev.path(), scanner.linkName(), QString::number(Codes),
                   whileSaving ? QStringLiteral("answer") : QStringLiteral("hold")});
    QVERIFY(program.waitForStarted());
    const qint64 pid = program.processId();

    // Watched from a thread of its own, so the signal goes the moment the file grows.
    std::atomic<bool> stop{false};
    std::atomic<qint64> sizeWhenSignalled{-1};
    std::thread signaller;
    if (whileSaving) {
        signaller = std::thread([&] {
            const QByteArray path = QFile::encodeName(dataPath);
            struct stat now {};
            while (!stop) {
                if (::stat(path.constData(), &now) == 0 && now.st_size > OldContent.size()) {
                    ::kill(pid_t(pid), signalNumber);
                    sizeWhenSignalled = now.st_size;
                    return;
                }
                std::this_thread::yield();
            }
        });
    }
    QVERIFY(program.waitForReadyRead(60000));
    QCOMPARE(program.readLine(), QByteArray("asked\n"));
    QVERIFY2(!lockFilesOf(scanner.linkName()).isEmpty(), "the port holds no lock file to release");
    QElapsedTimer sinceSignal;
    if (!whileSaving) {
        ::kill(pid_t(pid), signalNumber);
        sinceSignal.start();
    }
    const bool ended = program.waitForFinished(30000);
    stop = true;
    if (signaller.joinable())
        signaller.join();
    QVERIFY(ended);
    if (whileSaving) {
        QVERIFY2(sizeWhenSignalled >= 0, "DATA.TXT never grew");
        qInfo("signalled at %lld of %lld bytes", qint64(sizeWhenSignalled),
              qint64(OldContent.size() + block().size()));
    } else {
        qInfo("ended %lld ms after the signal", sinceSignal.elapsed());
        // Quit's second, counted whatever window is open, and not much more.
        QVERIFY(sinceSignal.elapsed() >= 900 && sinceSignal.elapsed() < 5000);
    }

    // Ended by the signal, as it would have been uncaught, after doing Quit's part.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signalNumber);
    QVERIFY(lockFilesOf(scanner.linkName()).isEmpty());
    QVERIFY(!scanner.isOpenedByPeer());

    QFile file(dataPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (whileSaving)
        QVERIFY2(bytes == OldContent + block(),
                 qPrintable(QStringLiteral("DATA.TXT holds %1 bytes").arg(bytes.size())));
    else
        QCOMPARE(bytes, OldContent);
}

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
