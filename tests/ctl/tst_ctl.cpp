// varnoxctl as a process against the virtual scanner on links in a temporary device folder: the
// port listing, a profile applied, codes listened to, the refusals that send nothing, and
// provisioning scanners plugged in one after the other.
#include "NothingHappens.h"
#include "PortHolders.h"
#include "VscanProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString ProfileText = QStringLiteral("# the shop's scanners\nprefix 5A 2D\n\nmin-length code39 6  # six\n");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCtl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ports();
    void applyProfile();
    void listenCount();
    void listenEndsWhenThePortGoes();
    void refusalsSendNothing_data();
    void refusalsSendNothing();
    void sendRestartWaitsForThePort();
    void provisionEach();

private:
    void setUpProcess(QProcess &process, const QStringList &arguments);
    Run run(const QStringList &arguments, int timeoutMs = 15000);
    QString writeProfile(const QString &text);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VscanProcess> m_vscan;
};

void TestCtl::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
    m_vscan = std::make_unique<VscanProcess>(m_dir->filePath(QStringLiteral("dev/ttyV0")),
                                             QStringList{QStringLiteral("--state")});
    QVERIFY(m_vscan->start());
    m_vscan->mark();
}

void TestCtl::cleanup()
{
    m_vscan.reset();
    m_dir.reset();
}

void TestCtl::setUpProcess(QProcess &process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOX_DEVICE_DIR"), m_dir->filePath(QStringLiteral("dev")));
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(VARNOXCTL_PATH));
    process.setArguments(arguments);
}

Run TestCtl::run(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    setUpProcess(process, arguments);
    process.start();
    // vscan goes on printing meanwhile; its output is read by the event loop.
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    Run result;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString TestCtl::writeProfile(const QString &text)
{
    const QString path = m_dir->filePath(QStringLiteral("shop.profile"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
        return {};
    return path;
}

void TestCtl::ports()
{
    const Run text = run({QStringLiteral("ports")});
    QCOMPARE(text.exitCode, 0);
    const QString device = m_dir->filePath(QStringLiteral("dev/ttyV0"));
    QVERIFY2(text.out.split(u'\n').contains(QStringLiteral("ttyV0\t%1\t-\t-\t-\t-\t-").arg(device)),
             qPrintable(text.out));

    const Run json = run({QStringLiteral("ports"), QStringLiteral("--json")});
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    QVERIFY2(document.isArray(), qPrintable(error.errorString()));
    QJsonObject link;
    for (const QJsonValue &port : document.array()) {
        QCOMPARE(port.toObject().keys(),
                 (QStringList{"device", "manufacturer", "name", "pid", "product", "serial", "vid"}));
        if (port[QLatin1String("name")] == QLatin1String("ttyV0"))
            link = port.toObject();
    }
    QCOMPARE(link.value(QLatin1String("device")).toString(), device);
    // A pseudo-terminal has no USB identity.
    QVERIFY(link.value(QLatin1String("vid")).isNull());
    QVERIFY(link.value(QLatin1String("serial")).isNull());
}

void TestCtl::applyProfile()
{
    // After the restart the rest of the profile goes to the port once it is back.
    const Run applied = run({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                             writeProfile(ProfileText + QStringLiteral("send 000603\nrestore\n"))});
    QCOMPARE(applied.exitCode, 0);
    QCOMPARE(applied.out, QStringLiteral("line 2: prefix 5A 2D: sent 02240 1090 1045\n"
                                         "line 4: min-length code39 6: sent 003206\n"
                                         "line 5: send 000603: sent 000603\n"
                                         "line 6: restore: sent 023400 023300\n"));
    QVERIFY(m_vscan->waitFor(QStringLiteral("\"023300\"")));
    const QString decoded = m_vscan->output();
    qsizetype at = 0;
    for (const char *step : {"\"02240\"", "\"1090\"", "\"1045\"", "\"003206\"", "\"000603\"",
                             "port opened by a program", "\"023400\"", "\"023300\""}) {
        at = decoded.indexOf(QLatin1String(step), at);
        QVERIFY2(at >= 0, step);
    }
    QVERIFY2(m_vscan->faults().isEmpty(), qPrintable(m_vscan->faults().join(u'\n')));
    QCOMPARE(m_vscan->lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));
}

void TestCtl::listenCount()
{
    QCOMPARE(run({QStringLiteral("prefix"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                  QStringLiteral("5A"), QStringLiteral("2D")})
                 .exitCode,
             0);
    QVERIFY(m_vscan->waitFor(QStringLiteral("port closed by the program")));
    m_vscan->mark();

    QProcess listen;
    setUpProcess(listen, {QStringLiteral("listen"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                          QStringLiteral("--count"), QStringLiteral("2")});
    listen.start();
    QVERIFY(m_vscan->waitFor(QStringLiteral("port opened by a program")));
    for (const char *code : {"code39:ABC-12345", "code128:X1", "code128:NOT-PRINTED"})
        m_vscan->scan(code);
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(listen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(listen.exitCode(), 0);
    QCOMPARE(listen.readAllStandardOutput(), QByteArray("Z-ABC-12345\nZ-X1\n"));
    // The port is let go at once, with codes still to come.
    QVERIFY(m_vscan->waitFor(QStringLiteral("port closed by the program")));
}

void TestCtl::listenEndsWhenThePortGoes()
{
    QProcess listen;
    setUpProcess(listen, {QStringLiteral("listen"), QStringLiteral("--port"), QStringLiteral("ttyV0")});
    listen.start();
    QVERIFY(m_vscan->waitFor(QStringLiteral("port opened by a program")));
    m_vscan->scan("code128:FIRST");
    QVERIFY(QTest::qWaitFor([&] { return listen.bytesAvailable() > 0 || listen.canReadLine(); }, 5000));
    QCOMPARE(listen.readLine(), QByteArray("FIRST\n"));
    m_vscan.reset(); // unplugged
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(listen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(listen.exitCode(), 69);
    QVERIFY(listen.readAllStandardError().contains("went away"));
}

void TestCtl::refusalsSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList toV0{QStringLiteral("--port"), QStringLiteral("ttyV0")};
    QTest::newRow("000601 without --yes")
        << (QStringList{QStringLiteral("send")} + toV0 + QStringList{QStringLiteral("003205"), QStringLiteral("000601")})
        << QString() << 64 << "Give --yes";
    QTest::newRow("a profile with a bad line")
        << (QStringList{QStringLiteral("apply")} + toV0) << ProfileText + QStringLiteral("cut sideways 3\nrestore\n")
        << 65 << "shop.profile:5: cut takes front or back, not 'sideways'; nothing was sent";
    QTest::newRow("a missing port")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("ttyV9")} << QString()
        << 69 << "Com Port Error: The port";
    QTest::newRow("a missing profile") << (QStringList{QStringLiteral("apply")} + toV0) << QString() << 66
                                       << "cannot read the profile";
}

void TestCtl::refusalsSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, profile);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    if (arguments.first() == u"apply")
        arguments << (profile.isEmpty() ? m_dir->filePath(QStringLiteral("none.profile")) : writeProfile(profile));
    const Run refused = run(arguments);
    QCOMPARE(refused.exitCode, exitCode);
    QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    QVERIFY(nothingHappensWithin(500, [&] {
        const QString seen = m_vscan->output();
        return seen.contains(QLatin1String("port opened")) || seen.contains(QLatin1String("preamble"));
    }));
}

void TestCtl::sendRestartWaitsForThePort()
{
    const Run restarted = run({QStringLiteral("send"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                               QStringLiteral("000603")});
    QCOMPARE(restarted.exitCode, 0);
    QCOMPARE(restarted.out, QStringLiteral("send 000603: sent 000603\n"));
    // It ended only once it had the port again after the scanner's restart.
    const QString seen = m_vscan->output();
    const qsizetype restart = seen.indexOf(QLatin1String("\"000603\""));
    QVERIFY(restart >= 0);
    QVERIFY2(seen.indexOf(QLatin1String("port opened by a program"), restart) > restart, qPrintable(seen));
    QVERIFY(m_vscan->faults().isEmpty());
}

void TestCtl::provisionEach()
{
    QProcess provision;
    setUpProcess(provision, {QStringLiteral("provision"), writeProfile(ProfileText), QStringLiteral("--each")});
    // A run started in the background has SIGINT ignored, and varnoxctl keeps a signal it was
    // started ignoring: it gets back its default, as from a terminal.
    provision.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    provision.start();
    QString out;
    QString err;
    const auto printed = [&](const QString &text, QString &stream, QProcess::ProcessChannel channel) {
        return QTest::qWaitFor([&] {
            provision.setReadChannel(channel);
            stream += QString::fromUtf8(provision.readAll());
            return stream.contains(text);
        }, 15000);
    };
    QVERIFY(printed(QStringLiteral("waiting for scanners"), err, QProcess::StandardError));

    // Something that is no scanner is reported, and provisioning goes on.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_dir->filePath(QStringLiteral("dev/ttyNull"))));
    QVERIFY2(printed(QStringLiteral("ttyNull did not take the profile: Com Port Error: "), err,
                     QProcess::StandardError), qPrintable(err));

    const auto provisioned = [&](VscanProcess &scanner, const QString &name) {
        QVERIFY2(printed(name + QStringLiteral(": prefix 5A 2D; min-length code39 6; "), out,
                         QProcess::StandardOutput), qPrintable(out + err));
        QVERIFY(scanner.waitFor(QStringLiteral("port closed by the program")));
        QVERIFY(scanner.output().contains(QLatin1String("\"003206\"")));
        QVERIFY(scanner.faults().isEmpty());
        QCOMPARE(scanner.lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));
    };
    VscanProcess first(m_dir->filePath(QStringLiteral("dev/ttyV1")), QStringList{QStringLiteral("--state")});
    QVERIFY(first.start());
    provisioned(first, QStringLiteral("ttyV1"));

    // The next one is held by another program as it comes (as a modem manager probing it does),
    // and let go a moment later.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("elsewhere")));
    const QString hidden = m_dir->filePath(QStringLiteral("elsewhere/ttyV2"));
    VscanProcess second(hidden, QStringList{QStringLiteral("--state")});
    QVERIFY(second.start());
    LockingProgram holder(hidden);
    QVERIFY(holder.isHolding());
    QVERIFY(QFile::link(hidden, m_dir->filePath(QStringLiteral("dev/ttyV2"))));
    QVERIFY(nothingHappensWithin(1000, [&] { return second.output().contains(QLatin1String("preamble")); }));
    holder.end();
    provisioned(second, QStringLiteral("ttyV2"));

    // The port there at the start was never a new scanner.
    QVERIFY(!m_vscan->output().contains(QLatin1String("port opened")));
    ::kill(pid_t(provision.processId()), SIGINT);
    QVERIFY(provision.waitForFinished(5000));
    QCOMPARE(provision.exitStatus(), QProcess::NormalExit);
    QCOMPARE(provision.exitCode(), 0);
    out += QString::fromUtf8(provision.readAllStandardOutput());
    QCOMPARE(out.count(u'\n'), 2);
}

QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
