// varnoxctl as a process against the virtual scanner on links in a temporary device folder: the
// port listing, a profile applied, codes listened to, the refusals that send nothing, and
// provisioning scanners plugged in one after the other.
#include "NothingHappens.h"
#include "PortHolders.h"
#include "VscanProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Drives the real varnoxctl program and checks both ends of the link: its exit code and streams on
// one side, what the virtual scanner prints on the other. For every test init() makes a fresh
// folder with a scanner at dev/ttyV0, and VARNOX_DEVICE_DIR points varnoxctl there in place of the
// system's devices. Runs that end by themselves go through run(); where a test has to scan, unplug
// or signal meanwhile, it starts the process itself with setUpProcess() or startShell(). Waits go
// through the event loop, so output of both processes keeps being read. A test calls mark() before
// a step when earlier scanner output must not satisfy its waits.
const QString ProfileText = QStringLiteral("# the shop's scanners\nprefix 5A 2D\n\nmin-length code39 6  # six\n");

struct Run
{
    // Stays -1 when the process had to be killed or crashed, so a comparison with an expected code
    // fails.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCtl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() by name around every test function, and around every row
    // of one with a _data function, so no row sees settings that an earlier one left in the
    // scanner.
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
    void provisionRecordsEveryScanner();
    void provisionEndsWithItsReader();
    void pauseKeptAcrossRuns();
    void listenEndsWithItsReader();
    void listenSuffixes_data();
    void listenSuffixes();
    void writeErrors_data();
    void writeErrors();
    void profileFromStandardInput();

private:
    void setUpProcess(QProcess &process, const QStringList &arguments);
    Run run(const QStringList &arguments, int timeoutMs = 15000, const QByteArray &input = {},
            const QString &outputFile = {});
    // Starts a bash script that finds varnoxctl in $VARNOXCTL, with the test's device folder.
    void startShell(QProcess &shell, const QString &script);
    QString writeProfile(const QString &text);

    // Declared before m_vscan so that it is destroyed after it: the scanner's link lies in this
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VscanProcess> m_vscan;
};

void TestCtl::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Ports are looked for in dev alone. Profiles and the "elsewhere" folder are written beside it
    // and so cannot turn up as ports.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
    m_vscan = std::make_unique<VscanProcess>(m_dir->filePath(QStringLiteral("dev/ttyV0")),
                                             QStringList{QStringLiteral("--state")});
    QVERIFY(m_vscan->start());
    // Taken once the scanner is up, so that its own start is behind the tests' first look at the
    // output.
    m_vscan->mark();
}

void TestCtl::cleanup()
{
    // The scanner goes first, while the folder that holds its link still exists.
    m_vscan.reset();
    m_dir.reset();
}

void TestCtl::setUpProcess(QProcess &process, const QStringList &arguments)
{
    // setProcessEnvironment() replaces the whole environment, so the system's is the base. Without
    // it PATH would be missing, which the scripts of startShell() need to find head.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOX_DEVICE_DIR"), m_dir->filePath(QStringLiteral("dev")));
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(VARNOXCTL_PATH));
    process.setArguments(arguments);
}

// Runs varnoxctl to its end and returns what it left. With outputFile given, standard output goes
// there and Run::out stays empty; standard error is still captured.
Run TestCtl::run(const QStringList &arguments, int timeoutMs, const QByteArray &input,
                 const QString &outputFile)
{
    QProcess process;
    setUpProcess(process, arguments);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start();
    process.write(input);
    // The input is still written out before the channel closes. With no input the process finds
    // the end of its standard input at once and cannot hang reading it.
    process.closeWriteChannel();
    // vscan goes on printing meanwhile; its output is read by the event loop.
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    Run result;
    // Out of time: the process is killed and waited for, so that it is gone before its QProcess is
    // destroyed, and the untouched Run with -1 and empty texts is returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() means nothing, so it is replaced by -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestCtl::startShell(QProcess &shell, const QString &script)
{
    // Called for the device folder in the environment and for the arguments; the program it sets
    // is replaced by bash below.
    setUpProcess(shell, {QStringLiteral("-c"), script});
    // Read back from the process and added to, since starting again from the system's environment
    // would drop VARNOX_DEVICE_DIR.
    QProcessEnvironment environment = shell.processEnvironment();
    environment.insert(QStringLiteral("VARNOXCTL"), QStringLiteral(VARNOXCTL_PATH));
    shell.setProcessEnvironment(environment);
    shell.setProgram(QStringLiteral("/bin/bash"));
    shell.start();
}

QString TestCtl::writeProfile(const QString &text)
{
    // The name is fixed because the refusals expect it in their messages, as in "shop.profile:5:".
    // A second call in the same test overwrites the first profile.
    const QString path = m_dir->filePath(QStringLiteral("shop.profile"));
    QFile file(path);
    // The sizes compared are of the UTF-8 bytes, not of the characters. A profile not written
    // whole gives an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
        return {};
    return path;
}

void TestCtl::ports()
{
    const Run text = run({QStringLiteral("ports")});
    QCOMPARE(text.exitCode, 0);
    const QString device = m_dir->filePath(QStringLiteral("dev/ttyV0"));
    // Split first, so that the whole line has to match: name, device and five fields of "-", seven
    // in all, as many as the JSON form has keys.
    QVERIFY2(text.out.split(u'\n').contains(QStringLiteral("ttyV0\t%1\t-\t-\t-\t-\t-").arg(device)),
             qPrintable(text.out));

    // Only ports are listed, in natural order; a name with a tab is written so that the shell
    // gives it back whole, and given back it opens.
    const QString pty = QFile::symLinkTarget(device);
    // The new links lead to the pseudo-terminal behind ttyV0, so each of them is a port that
    // really opens.
    QDir dev(m_dir->filePath(QStringLiteral("dev")));
    for (const QString &name : {QStringLiteral("ttyV10"), QStringLiteral("ttyV2"), QStringLiteral("tty\tTab")})
        QVERIFY(QFile::link(pty, dev.filePath(name)));
    // These names start with tty too, so only what they lead to can keep them off the list. A
    // symbolic link can be made even where its target does not exist, so the setup does not depend
    // on the machine having every one of them.
    const std::pair<const char *, const char *> notPorts[] = {
        {"ttyNull", "/dev/null"}, {"ttyConsole", "/dev/console"}, {"ttyZero", "/dev/tty0"}, {"ttyMux", "/dev/ptmx"}};
    for (const auto &[name, target] : notPorts)
        QVERIFY(QFile::link(QString::fromLatin1(target), dev.filePath(QString::fromLatin1(name))));
    const Run sorted = run({QStringLiteral("ports")});
    QCOMPARE(sorted.exitCode, 0);
    QStringList names;
    for (const QString &line : sorted.out.split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u'\t', 0, 0);
    // Natural order puts ttyV2 before ttyV10, where a comparison by character would put ttyV10
    // first. The tab is written as \t inside $'...'; left raw it would split the name into two
    // fields, and section() would return just "tty".
    QCOMPARE(names, (QStringList{QStringLiteral("$'tty\\tTab'"), QStringLiteral("ttyV0"), QStringLiteral("ttyV2"),
                                 QStringLiteral("ttyV10")}));
    m_vscan->mark();
    // The argument holds a real tab, which is what bash makes of the listed form.
    const Run tabbed = run({QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("tty\tTab")});
    QVERIFY2(tabbed.exitCode == 0, qPrintable(tabbed.err));
    // The last frame of a restore, as applyProfile() shows, so the command went through to the
    // scanner.
    QVERIFY(m_vscan->waitFor(QStringLiteral("\"023300\"")));

    const Run json = run({QStringLiteral("ports"), QStringLiteral("--json")});
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    QVERIFY2(document.isArray(), qPrintable(error.errorString()));
    QJsonObject link;
    for (const QJsonValue &port : document.array()) {
        // QJsonObject keeps its keys sorted, so this list is alphabetical whatever order varnoxctl
        // writes them in. The comparison fails on an extra key as well as on a missing one.
        QCOMPARE(port.toObject().keys(),
                 (QStringList{"device", "manufacturer", "name", "pid", "product", "serial", "vid"}));
        if (port[QLatin1String("name")] == QLatin1String("ttyV0"))
            link = port.toObject();
    }
    // Also fails if no entry was named ttyV0, as link is then still empty.
    QCOMPARE(link.value(QLatin1String("device")).toString(), device);
    // A pseudo-terminal has no USB identity.
    QVERIFY(link.value(QLatin1String("vid")).isNull());
    // isNull() is false for a key that is absent, so the key has to be there with an explicit
    // null.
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
        // Each search starts where the step before was found, so the steps must appear in this
        // order. The port's first opening comes before 02240 and cannot stand in for the one after
        // 000603: that one has to be a new opening after the restart.
        at = decoded.indexOf(QLatin1String(step), at);
        QVERIFY2(at >= 0, step);
    }
    QVERIFY2(m_vscan->faults().isEmpty(), qPrintable(m_vscan->faults().join(u'\n')));
    QCOMPARE(m_vscan->lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));
}

void TestCtl::listenCount()
{
    // Gives the scanner a prefix, so that the listing below shows codes printed with it: ABC-12345
    // comes out as Z-ABC-12345.
    QCOMPARE(run({QStringLiteral("prefix"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                  QStringLiteral("5A"), QStringLiteral("2D")})
                 .exitCode,
             0);
    QVERIFY(m_vscan->waitFor(QStringLiteral("port closed by the program")));
    // The prefix run opened and closed the port itself. Without a new mark its lines could satisfy
    // the waits below before listen has opened anything.
    m_vscan->mark();

    QProcess listen;
    setUpProcess(listen, {QStringLiteral("listen"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                          QStringLiteral("--count"), QStringLiteral("2")});
    listen.start();
    // Codes are scanned only once listen has the port; earlier ones would have no reader.
    QVERIFY(m_vscan->waitFor(QStringLiteral("port opened by a program")));
    // One code more than --count asks for: the third must neither be printed nor keep the port
    // open.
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
    // The line has to arrive while listen is still running, so a code must not sit in a buffer
    // until the end, even though standard output is a pipe here.
    QVERIFY(QTest::qWaitFor([&] { return listen.bytesAvailable() > 0 || listen.canReadLine(); }, 5000));
    QCOMPARE(listen.readLine(), QByteArray("FIRST\n"));
    m_vscan.reset(); // unplugged
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(listen.exitStatus(), QProcess::NormalExit);
    // Losing the port is a failure even after a code was printed, with the same exit code as a
    // port that cannot be opened.
    QCOMPARE(listen.exitCode(), 69);
    QVERIFY(listen.readAllStandardError().contains("went away"));
}

void TestCtl::refusalsSendNothing_data()
{
    // The rows tell the exit codes apart: 64 for arguments that are refused, 65 for a bad line in
    // a profile, 66 for a profile that cannot be read, 69 for a port that cannot be opened. An
    // empty profile in an apply row stands for a file that does not exist.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList toV0{QStringLiteral("--port"), QStringLiteral("ttyV0")};
    // The harmless 003205 comes first, so this passes only if the whole list is checked before its
    // first command goes out.
    QTest::newRow("000601 without --yes")
        << (QStringList{QStringLiteral("send")} + toV0 + QStringList{QStringLiteral("003205"), QStringLiteral("000601")})
        << QString() << 64 << "Give --yes";
    QTest::newRow("a profile with a bad line")
        << (QStringList{QStringLiteral("apply")} + toV0) << ProfileText + QStringLiteral("cut sideways 3\nrestore\n")
        << 65 << "shop.profile:5: cut takes front or back, not 'sideways'; nothing was sent";
    QTest::newRow("a missing port")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("ttyV9")} << QString()
        << 69 << "cannot open the port: The port";
    QTest::newRow("a missing profile") << (QStringList{QStringLiteral("apply")} + toV0) << QString() << 66
                                       << "cannot read the profile";
    QTest::newRow("a command after the restart")
        << (QStringList{QStringLiteral("send")} + toV0 + QStringList{QStringLiteral("000603"), QStringLiteral("003205")})
        << QString() << 64 << "nothing may follow 000603";
    QTest::newRow("a profile line with a command after the restart")
        << (QStringList{QStringLiteral("apply")} + toV0) << QStringLiteral("restore\nsend 000603 003207\n") << 65
        << "shop.profile:2: nothing may follow 000603";
    // A name is taken as it is, not by its tail as the windows read a typed one.
    QTest::newRow("a name that ends like a port")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("abcV0")} << QString()
        << 69 << "dev/abcV0 does not exist";
    QTest::newRow("console")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("console")} << QString()
        << 69 << "dev/console does not exist";
    // Refused for where it leads, before the question of whether such a port exists.
    QTest::newRow("a path out of the device folder")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("../ttyV0")} << QString()
        << 69 << "is not in the device folder";
}

void TestCtl::refusalsSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, profile);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // The path is added here because the _data function runs outside init() and cleanup(), when
    // there is no folder to put a profile in.
    if (arguments.first() == u"apply")
        arguments << (profile.isEmpty() ? m_dir->filePath(QStringLiteral("none.profile")) : writeProfile(profile));
    const Run refused = run(arguments);
    QCOMPARE(refused.exitCode, exitCode);
    QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    // Watched for half a second, so that something sent late is caught as well. Even opening the
    // port counts as a failure, not just a frame.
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
    // The search starts at the restart frame because the port was also opened before it. A result
    // of -1 fails the comparison too.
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
    // Adds what one channel has delivered to its text and looks through all of it, so a text read
    // by an earlier call is found at once. readAll() takes from the selected channel only; data on
    // the other stays in the QProcess until its turn.
    const auto printed = [&](const QString &text, QString &stream, QProcess::ProcessChannel channel) {
        return QTest::qWaitFor([&] {
            provision.setReadChannel(channel);
            stream += QString::fromUtf8(provision.readAll());
            return stream.contains(text);
        }, 15000);
    };
    // Nothing is plugged in before this message, so that what follows counts as new and ttyV0 as
    // already there.
    QVERIFY(printed(QStringLiteral("waiting for scanners"), err, QProcess::StandardError));

    // Something that is no scanner is reported, and provisioning goes on.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_dir->filePath(QStringLiteral("dev/ttyNull"))));
    QVERIFY2(printed(QStringLiteral("ttyNull was not set up: cannot open the port: "), err,
                     QProcess::StandardError), qPrintable(err));

    const auto provisioned = [&](VscanProcess &scanner, const QString &name) {
        // The text ends in "; ", so both settings must be listed, in profile order, with the time
        // still to follow.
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
    // The scanner starts outside the device folder, so that varnoxctl cannot see it until the lock
    // is held. Linking it into dev afterwards is what plugs it in.
    const QString hidden = m_dir->filePath(QStringLiteral("elsewhere/ttyV2"));
    VscanProcess second(hidden, QStringList{QStringLiteral("--state")});
    QVERIFY(second.start());
    LockingProgram holder(hidden);
    QVERIFY(holder.isHolding());
    QVERIFY(QFile::link(hidden, m_dir->filePath(QStringLiteral("dev/ttyV2"))));
    // While the lock is held, no frame may reach the scanner.
    QVERIFY(nothingHappensWithin(1000, [&] { return second.output().contains(QLatin1String("preamble")); }));
    holder.end();
    // The port is not plugged in again: varnoxctl has to take it up by itself after the lock is
    // gone.
    provisioned(second, QStringLiteral("ttyV2"));

    // The port there at the start was never a new scanner.
    QVERIFY(!m_vscan->output().contains(QLatin1String("port opened")));
    ::kill(pid_t(provision.processId()), SIGINT);
    QVERIFY(provision.waitForFinished(5000));
    QCOMPARE(provision.exitStatus(), QProcess::NormalExit);
    // Stopped while it was only waiting, the run ends with 0, although ttyNull was not set up.
    // Stopped in the middle of a setup it ends with 74, as provisionRecordsEveryScanner() checks.
    QCOMPARE(provision.exitCode(), 0);
    // What printed() read is no longer in the process, so the rest is added to it before the lines
    // are counted.
    out += QString::fromUtf8(provision.readAllStandardOutput());
    // Every port gets its line, the one that took nothing too.
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // One line each for ttyNull, ttyV1 and ttyV2, in the order they were plugged in.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).contains(QLatin1String(" ttyNull: nothing sent; ")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).contains(QLatin1String("; not done: cannot open the port: ")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QLatin1String(" s; done")), qPrintable(lines.at(1)));
}

namespace {

// Reads a running process's standard output and error as they come.
struct Streams
{
    // A reference, so the process has to be declared before its Streams and outlive it.
    QProcess &process;
    QString out;
    QString err;

    // Looks through everything gathered so far, so a text that came earlier is found at once. Both
    // channels are read in each round, whichever one is waited for.
    bool waitFor(const QString &text, QProcess::ProcessChannel channel, int timeoutMs = 15000)
    {
        const QString &stream = channel == QProcess::StandardOutput ? out : err;
        return QTest::qWaitFor([&] {
            collect();
            return stream.contains(text);
        }, timeoutMs);
    }
    bool waitForEnd(int timeoutMs = 5000)
    {
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        // Takes in what was written just before the end. After a timeout it still gathers the
        // output so far for the failure message.
        collect();
        return ended;
    }
    void collect()
    {
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
};

} // namespace

// A scanner whose setup was cut is set up again when it comes back, each attempt on a line of its
// own; one stopped halfway is reported with the setting that was cut, and the run ends with 74.
void TestCtl::provisionRecordsEveryScanner()
{
    QProcess provision;
    setUpProcess(provision, {QStringLiteral("provision"), QStringLiteral("--each"), QStringLiteral("--json"),
                             writeProfile(ProfileText)});
    provision.start();
    Streams streams{provision, {}, {}};
    QVERIFY(streams.waitFor(QStringLiteral("waiting for scanners"), QProcess::StandardError));

    // The cable comes out during the prefix's frames and goes back in half a second later.
    VscanProcess scanner(m_dir->filePath(QStringLiteral("dev/ttyV1")),
                         {QStringLiteral("--state"), QStringLiteral("--unplug-after"), QStringLiteral("300"),
                          QStringLiteral("--replug-after"), QStringLiteral("500")});
    QVERIFY(scanner.start());
    // Given twice the usual time, as it spans the cut attempt, the half second without the cable
    // and a second attempt from the start.
    QVERIFY(streams.waitFor(QStringLiteral("\"done\":true"), QProcess::StandardOutput, 30000));
    const QStringList lines = streams.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QJsonObject cut = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    QCOMPARE(cut.value(QLatin1String("port")).toString(), QStringLiteral("ttyV1"));
    // The default is true, so a missing key fails as well.
    QCOMPARE(cut.value(QLatin1String("done")).toBool(true), false);
    QCOMPARE(cut.value(QLatin1String("failed")).toString(), QStringLiteral("line 2: prefix 5A 2D"));
    // A setting is listed as sent only when all its frames went out; the prefix was cut between
    // its own.
    QVERIFY(cut.value(QLatin1String("sent")).toArray().isEmpty());
    const QJsonObject again = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    // The second attempt starts over with the prefix instead of going on after the place of the
    // cut.
    QCOMPARE(again.value(QLatin1String("sent")).toArray(),
             (QJsonArray{QStringLiteral("prefix 5A 2D"), QStringLiteral("min-length code39 6")}));
    QVERIFY(again.value(QLatin1String("failed")).isNull());
    streams.collect();
    QVERIFY2(streams.err.contains(QLatin1String("ttyV1 was not set up: line 2: prefix 5A 2D: ")), qPrintable(streams.err));
    QVERIFY(scanner.waitFor(QStringLiteral("port closed by the program")));
    QCOMPARE(scanner.lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));
    QVERIFY2(scanner.faults().isEmpty(), qPrintable(scanner.faults().join(u'\n')));

    // Stopped while the next one is being set up.
    VscanProcess next(m_dir->filePath(QStringLiteral("dev/ttyV2")), {});
    QVERIFY(next.start());
    // 1090 is the second of the prefix's three frames, so the signal comes while 1045 is still
    // due, and the setting reported is the prefix.
    QVERIFY(next.waitFor(QStringLiteral("\"1090\"")));
    ::kill(pid_t(provision.processId()), SIGTERM);
    QVERIFY(streams.waitForEnd());
    QCOMPARE(provision.exitStatus(), QProcess::NormalExit);
    QCOMPARE(provision.exitCode(), 74);
    const QStringList all = streams.out.split(u'\n', Qt::SkipEmptyParts);
    // The setup that was stopped still gets its line: two for ttyV1, one for ttyV2.
    QCOMPARE(all.size(), 3);
    const QJsonObject stopped = QJsonDocument::fromJson(all.at(2).toUtf8()).object();
    QCOMPARE(stopped.value(QLatin1String("port")).toString(), QStringLiteral("ttyV2"));
    QCOMPARE(stopped.value(QLatin1String("failed")).toString(), QStringLiteral("line 2: prefix 5A 2D"));
    QVERIFY2(streams.err.contains(QLatin1String("ttyV2 was not set up: line 2: prefix 5A 2D: stopped by "
                                                "SIGTERM")),
             qPrintable(streams.err));
}

// "provision --each | head -1": once its line has no reader, no further scanner is set up.
void TestCtl::provisionEndsWithItsReader()
{
    const QString profile = writeProfile(QStringLiteral("restore\n"));
    QProcess shell;
    // PIPESTATUS[0] is the status of varnoxctl; $? would be that of head. Standard error is not
    // part of the pipe, so the test can still read the messages.
    startShell(shell, QStringLiteral("\"$VARNOXCTL\" provision --each '%1' | head -1; echo \"status ${PIPESTATUS[0]}\"")
                          .arg(profile));
    Streams streams{shell, {}, {}};
    QVERIFY(streams.waitFor(QStringLiteral("waiting for scanners"), QProcess::StandardError));
    VscanProcess first(m_dir->filePath(QStringLiteral("dev/ttyV1")), {});
    QVERIFY(first.start());
    // No second scanner is plugged in, so varnoxctl must notice by itself that head has gone,
    // without first failing to write another line.
    QVERIFY(streams.waitFor(QStringLiteral("status 74"), QProcess::StandardOutput));
    // Anchored at both ends: one record such as "ttyV1: restore; 1.25 s; done" after its time
    // stamp, then the status, and nothing else.
    const QRegularExpression record(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ttyV1: "
                                                   "restore; \\d+\\.\\d\\d s; done\nstatus 74\n$"));
    QVERIFY2(record.match(streams.out).hasMatch(), qPrintable(streams.out));
    QVERIFY(streams.waitForEnd());
    QVERIFY2(streams.err.contains(QLatin1String("cannot write to standard output")), qPrintable(streams.err));
}

// Two runs back to back keep the scanner's pause between two sends: the second preamble comes
// no sooner after the first run's last frame than a frame after the one before it.
void TestCtl::pauseKeptAcrossRuns()
{
    const QStringList port{QStringLiteral("--port"), QStringLiteral("ttyV0")};
    // Every run is a process of its own, so the pause has to hold without anything remembered in
    // memory. Three rounds of two runs put five such gaps between the six sends, both from
    // min-length to restore and from restore to min-length.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(run(QStringList{QStringLiteral("min-length")} + port + QStringList{QStringLiteral("code39"), QStringLiteral("6")}).exitCode, 0);
        QCOMPARE(run(QStringList{QStringLiteral("restore")} + port).exitCode, 0);
    }
    QVERIFY(m_vscan->waitFor(QStringLiteral("\"023300\"")));
    QCOMPARE(m_vscan->output().count(QLatin1String("  preamble")), 6);
    QVERIFY2(m_vscan->faults().isEmpty(), qPrintable(m_vscan->faults().join(u'\n')));
}

// "code=$(varnoxctl listen --port X | head -1)": the port is let go as soon as head has its line,
// not at the next scan, which would be taken from the scanner and lost.
void TestCtl::listenEndsWithItsReader()
{
    QProcess shell;
    startShell(shell, QStringLiteral("\"$VARNOXCTL\" listen --port ttyV0 | head -1; echo \"status ${PIPESTATUS[0]}\""));
    QVERIFY(m_vscan->waitFor(QStringLiteral("port opened by a program")));
    m_vscan->scan("code128:FIRST");
    // Only one code is scanned, so the close cannot have been set off by a failed write of a
    // second one.
    QVERIFY(m_vscan->waitFor(QStringLiteral("port closed by the program")));
    QVERIFY(QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 5000));
    // For listen a reader that leaves is a normal end with status 0, where provision ends with 74.
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("FIRST\nstatus 0\n"));
    QCOMPARE(m_vscan->scansReported(), 1);
}

void TestCtl::listenSuffixes_data()
{
    // The bytes in hex, separated by spaces as varnoxctl takes them; the test splits them into one
    // argument each.
    QTest::addColumn<QString>("suffix");
    QTest::newRow("CR") << QStringLiteral("0D");
    QTest::newRow("LF") << QStringLiteral("0A");
    QTest::newRow("CR LF") << QStringLiteral("0D 0A");
}

// A code is one line whatever line end the scanner adds to it.
void TestCtl::listenSuffixes()
{
    QFETCH(QString, suffix);
    QCOMPARE(run(QStringList{QStringLiteral("suffix"), QStringLiteral("--port"), QStringLiteral("ttyV0")}
                 + suffix.split(u' '))
                 .exitCode,
             0);
    QVERIFY(m_vscan->waitFor(QStringLiteral("port closed by the program")));
    // The suffix run opened the port too, and its lines must not pass for those of listen.
    m_vscan->mark();
    QProcess listen;
    setUpProcess(listen, {QStringLiteral("listen"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                          QStringLiteral("--count"), QStringLiteral("2")});
    listen.start();
    QVERIFY(m_vscan->waitFor(QStringLiteral("port opened by a program")));
    for (const char *code : {"code128:A1", "code128:B2"})
        m_vscan->scan(code);
    QVERIFY(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(listen.exitCode(), 0);
    // With CR LF the LF must not end a line of its own: "A1", an empty line and then B2 would use
    // up the count of 2 before B2 was printed.
    QCOMPARE(listen.readAllStandardOutput(), QByteArray("A1\nB2\n"));
}

void TestCtl::writeErrors_data()
{
    // Set for commands that talk to the scanner, whose frames must all go out despite the failed
    // output.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("sends");

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << false;
    QTest::newRow("help COMMAND") << QStringList{QStringLiteral("help"), QStringLiteral("send")} << false;
    QTest::newRow("ports") << QStringList{QStringLiteral("ports")} << false;
    QTest::newRow("restore")
        << QStringList{QStringLiteral("restore"), QStringLiteral("--port"), QStringLiteral("ttyV0")} << true;
}

// A result that cannot be written (a full disk) is an error; a send is not cut for it.
void TestCtl::writeErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, sends);
    // On Linux every write to /dev/full fails with "No space left on device", which gives the
    // error without filling a disk.
    const Run failed = run(arguments, 15000, {}, QStringLiteral("/dev/full"));
    QCOMPARE(failed.exitCode, 74);
    QVERIFY2(failed.err.contains(QLatin1String("cannot write to standard output: No space left on device")),
             qPrintable(failed.err));
    // 023300 is the last frame of the restore, so the send ran to its end.
    if (sends)
        QVERIFY(m_vscan->waitFor(QStringLiteral("\"023300\"")));
}

void TestCtl::profileFromStandardInput()
{
    const QStringList apply{QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                            QStringLiteral("-")};
    const Run applied = run(apply, 15000, "cut front 2\n");
    QCOMPARE(applied.exitCode, 0);
    QCOMPARE(applied.out, QStringLiteral("line 1: cut front 2: sent 02340 1048 1050\n"));
    QVERIFY(m_vscan->waitFor(QStringLiteral("\"1050\"")));

    const Run refused = run(apply, 15000, QByteArray("restore\nsend 0\0\n", 15));
    QCOMPARE(refused.exitCode, 65);
    // Compared whole, so there is one message and no more; "standard input" stands where a file's
    // name would.
    QCOMPARE(refused.err, QStringLiteral("varnoxctl: standard input:2: a NUL byte (00): a profile is text; "
                                         "nothing was sent\n"));
}

// Makes a QCoreApplication, which gives QProcess its event loop without needing a display.
QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
