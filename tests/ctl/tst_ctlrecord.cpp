// The record of sends from the command line, against the virtual scanner: what show folds from
// random sends equals what vscan holds; export gives a profile that sets the same again; several
// writers at once lose nothing; and a record that cannot be used never stops a send.
#include "RIC.h"
#include "RecordWriter.h"
#include "ScannerSession.h"
#include "SendingControls.h"
#include "SettingCommands.h"
#include "VscanProcess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one varnoxctl process left behind. A process that ran out of time keeps the -1 and two
// empty texts; one that crashed also gets -1, but its output is still read. A check for exit code
// 0 therefore fails in both cases.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// vscan's own lines for its settings, from show --json; what was never sent is the factory's,
// as a fresh vscan holds.
QStringList vscanLinesOf(const QJsonObject &shown)
{
    // Takes the value only when its state is "known", else the caller's factory default. A name
    // absent from the JSON becomes an empty object here, has no state, and so gets the default as
    // well.
    const auto value = [&](const QJsonObject &known, const QJsonValue &otherwise) {
        return known[QLatin1String("state")] == QLatin1String("known") ? known[QLatin1String("value")] : otherwise;
    };
    // The value is text whose Latin-1 bytes are the codes: "Z-" gives prefix: "Z-" (5A 2D).
    // Without any bytes the line reads "prefix: none", whether the affix was never sent or was
    // cleared.
    const auto affix = [&](const char *name) {
        const QByteArray bytes = value(shown[QLatin1String(name)].toObject(), QString()).toString().toLatin1();
        if (bytes.isEmpty())
            return QStringLiteral("%1: none").arg(QLatin1String(name));
        // All three texts go into one arg call, which fills the places in a single pass. Random
        // codes can spell a place themselves, as 25 33 is "%3", and chained calls would then
        // replace part of the affix.
        return QStringLiteral("%1: \"%2\" (%3)").arg(QLatin1String(name), QString::fromLatin1(bytes),
                                                       QString::fromLatin1(bytes.toHex(' ').toUpper()));
    };
    QStringList lengths;
    const QJsonObject shownLengths = shown[QLatin1String("minimumLength")].toObject();
    // These names are both the keys in the JSON and the words vscan prints. The joined line is
    // compared as a whole, so their order matters too; a length never sent counts as 1.
    for (const char *name : {"Code 39", "Code128", "Code 93", "Codabar", "ITF-25", "Industrial-25",
                             "Matrix-25", "Standard-25", "MSI_plessey", "Plessey"})
        lengths << QStringLiteral("%1 %2").arg(QLatin1String(name))
                       .arg(value(shownLengths[QLatin1String(name)].toObject(), 1).toInt());
    // The order prefix, suffix, cut, minimum length is relied on: the tests pair these lines by
    // index with their own list of line starts.
    return {affix("prefix"), affix("suffix"),
            QStringLiteral("cut: %1 from the front, %2 from the back")
                .arg(value(shown[QLatin1String("cutFront")].toObject(), 0).toInt())
                .arg(value(shown[QLatin1String("cutBack")].toObject(), 0).toInt()),
            QStringLiteral("minimum length: ") + lengths.join(QStringLiteral(", "))};
}

// A setting line chosen at random from what a script sends.
QString randomSetting(QRandomGenerator &random)
{
    // One to three codes from 21 to 7E, since the upper bound of bounded is exclusive. Each has
    // two hex digits and is a printable character other than the space.
    const auto codes = [&random] {
        QStringList codes;
        const int count = random.bounded(1, 4);
        for (int i = 0; i < count; ++i)
            codes << QString::number(random.bounded(0x21, 0x7F), 16).toUpper();
        return codes.join(u' ');
    };
    // The default case below draws an index with bounded(10), so the number there has to follow
    // the length of this list.
    static const QStringList symbologies{"code39", "code128", "code93", "codabar", "itf25",
                                         "industrial25", "matrix25", "standard25", "msi", "plessey"};
    // Draws 0 to 7; 7 has no case of its own and lands in default, the minimum length. A new case
    // needs a higher bound as well, or it takes the place of that one.
    switch (random.bounded(8)) {
    case 0:
        return QStringLiteral("prefix ") + codes();
    case 1:
        return QStringLiteral("suffix ") + codes();
    case 2:
        return random.bounded(2) ? QStringLiteral("prefix none") : QStringLiteral("suffix none");
    case 3:
        return QStringLiteral("cut front %1").arg(random.bounded(1, 20));
    case 4:
        return QStringLiteral("cut back %1").arg(random.bounded(1, 20));
    case 5:
        return QStringLiteral("restore");
    case 6:
        return QStringLiteral("send 0001A");
    default:
        return QStringLiteral("min-length %1 %2").arg(symbologies.at(random.bounded(10))).arg(random.bounded(1, 40));
    }
}

} // namespace

// Each test gets its own folder, record path and vscan. The varnoxctl processes find the folder
// and the record through two environment variables, so a test changes where they write by changing
// m_record before it starts them.
class TestCtlRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showFollowsTheScanner();
    void bothFrontEnds();
    void exportAppliesTheSame();
    void writersAtOnce();
    void unusableRecord_data();
    void unusableRecord();

private:
    Run run(const QStringList &arguments, int timeoutMs = 30000);
    // Returns at once with the process still starting, which lets writersAtOnce have two of them
    // going. The caller deletes it; the test object as parent is only the fallback.
    QProcess *start(const QStringList &arguments);
    QString writeProfile(const QString &name, const QStringList &lines);
    QJsonObject shown(const QString &port);
    // init() makes dev but not data, so in most tests the folder of the record does not exist yet
    // when the first send is recorded.
    QString recordPath() const { return m_dir->filePath(QStringLiteral("data/record.sqlite")); }

    // Declared before the scanner so that it is destroyed after it: vscan's port lies in this
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VscanProcess> m_vscan;
    QString m_record;
};

void TestCtlRecord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
    // Set anew for each test and data row, because the "blocked" row of unusableRecord points it
    // elsewhere and the test object lives on between them.
    m_record = recordPath();
    m_vscan = std::make_unique<VscanProcess>(m_dir->filePath(QStringLiteral("dev/ttyV0")),
                                             QStringList{QStringLiteral("--state")});
    QVERIFY(m_vscan->start());
}

void TestCtlRecord::cleanup()
{
    m_vscan.reset();
    m_dir.reset();
}

// Starts varnoxctl in the test's own environment plus the device folder and the record file, so
// that neither the real ports nor the user's record come into play.
QProcess *TestCtlRecord::start(const QStringList &arguments)
{
    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOX_DEVICE_DIR"), m_dir->filePath(QStringLiteral("dev")));
    environment.insert(QStringLiteral("VARNOX_RECORD"), m_record);
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VARNOXCTL_PATH), arguments);
    return process;
}

// Waits in the event loop rather than with waitForFinished, so that vscan's output goes on being
// read while varnoxctl talks to it.
Run TestCtlRecord::run(const QStringList &arguments, int timeoutMs)
{
    std::unique_ptr<QProcess> process(start(arguments));
    (void)QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, timeoutMs);
    Run result;
    if (process->state() != QProcess::NotRunning) {
        // The process is ended and waited for before the pointer deletes it; the result goes back
        // with its initial -1.
        process->kill();
        process->waitForFinished();
        return result;
    }
    // After a crash exitCode() carries no meaning, so it is replaced by -1.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.out = QString::fromUtf8(process->readAllStandardOutput());
    result.err = QString::fromUtf8(process->readAllStandardError());
    return result;
}

QString TestCtlRecord::writeProfile(const QString &name, const QStringList &lines)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Every line ends in a newline, the last one too. exportAppliesTheSame passes a whole exported
    // text as one entry, which only adds a blank line at the end.
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    return path;
}

// Output that is not JSON parses to an empty object, and vscanLinesOf renders that as factory
// settings. The warning puts the real reason into the log.
QJsonObject TestCtlRecord::shown(const QString &port)
{
    const Run show = run({QStringLiteral("show"), QStringLiteral("--port"), port, QStringLiteral("--json")});
    if (show.exitCode != 0)
        qWarning("show: %s", qPrintable(show.err));
    return QJsonDocument::fromJson(show.out.toUtf8()).object();
}

void TestCtlRecord::showFollowsTheScanner()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    // To replay a failing run, use the printed number as the seed instead of a generated one:
    // every choice below is drawn from this one generator.
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    // Single settings and whole profiles, one process after another.
    for (int step = 0; step < 6; ++step) {
        Run sent;
        if (random.bounded(2)) {
            // The command word has to come first and the options after it: "cut front 7" is run as
            // cut --port ttyV0 front 7. Splitting at blanks suffices, as randomSetting never
            // quotes a word.
            const QStringList words = randomSetting(random).split(u' ');
            sent = run(QStringList{words.first(), QStringLiteral("--port"), QStringLiteral("ttyV0")} + words.mid(1));
        } else {
            QStringList lines;
            for (int i = random.bounded(2, 5); i > 0; --i)
                lines << randomSetting(random);
            sent = run({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                        writeProfile(QStringLiteral("step.profile"), lines)});
        }
        // Standard error must be empty as well, because a send whose recording failed still exits
        // with 0 and tells of it only there.
        QVERIFY2(sent.exitCode == 0 && sent.err.isEmpty(), qPrintable(sent.err));
    }
    // Asked once, after all steps, so the comparison covers the fold over the entire sequence and
    // not single sends.
    const QStringList expected = vscanLinesOf(shown(QStringLiteral("ttyV0")));
    const QStringList settings{"prefix:", "suffix:", "cut:", "minimum length:"};
    // Comparing with retries is needed: varnoxctl may have ended before vscan's last lines have
    // been read by the event loop.
    for (qsizetype i = 0; i < settings.size(); ++i)
        QTRY_COMPARE(m_vscan->lastState(settings.at(i)), expected.at(i));
    QVERIFY(m_vscan->faults().isEmpty());
}

// The windows' sends (the main window's record, the windows' one send path) and varnoxctl's, one
// front end after the other on the same scanner: one record, one fold, what vscan holds.
void TestCtlRecord::bothFrontEnds()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    // The windows' side runs inside this process, which start() does not reach: it sets the
    // variable for child processes only.
    qputenv("VARNOX_RECORD", m_record.toLocal8Bit());
    for (int round = 0; round < 2; ++round) {
        {
            const QString dev = m_dir->filePath(QStringLiteral("dev"));
            // Lives in an inner block, so the program is gone before varnoxctl opens the same
            // port; a port still held would make the sends below fail.
            RIC program(PortEnumerator(dev, {}));
            QVERIFY(!program.session().connectPort(QStringLiteral("ttyV0")));
            for (int i = random.bounded(2, 5); i > 0; --i) {
                const SettingOrRefusal setting = settingFromWords(randomSetting(random).split(u' '));
                QVERIFY(setting.setting);
                // Each send is waited for before the next one starts, which keeps the order in the
                // record equal to the order at the scanner.
                QVERIFY(sendAndWait(program.session(), setting.setting->commands).isSent());
            }
            program.session().disconnectPort();
        }
        for (int i = random.bounded(1, 3); i > 0; --i) {
            const QStringList words = randomSetting(random).split(u' ');
            const Run sent = run(QStringList{words.first(), QStringLiteral("--port"), QStringLiteral("ttyV0")} + words.mid(1));
            QVERIFY2(sent.exitCode == 0 && sent.err.isEmpty(), qPrintable(sent.err));
        }
    }
    const QStringList expected = vscanLinesOf(shown(QStringLiteral("ttyV0")));
    const QStringList settings{"prefix:", "suffix:", "cut:", "minimum length:"};
    for (qsizetype i = 0; i < settings.size(); ++i)
        QTRY_COMPARE(m_vscan->lastState(settings.at(i)), expected.at(i));
    // One history must hold both names. The tabs around them tie the writer, the port and the
    // outcome to the same entry.
    const QString history = run({QStringLiteral("history"), QStringLiteral("--port"), QStringLiteral("ttyV0")}).out;
    QVERIFY(history.contains(QStringLiteral("\twindows\tttyV0\tsent\t")));
    QVERIFY(history.contains(QStringLiteral("\tvarnoxctl\tttyV0\tsent\t")));
}

void TestCtlRecord::exportAppliesTheSame()
{
    const Run applied = run({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                             writeProfile(QStringLiteral("shop.profile"),
                                          {"prefix 5A 2D", "min-length code39 6", "cut front 2", "suffix --clear"})});
    QCOMPARE(applied.exitCode, 0);
    const Run exported = run({QStringLiteral("export"), QStringLiteral("--port"), QStringLiteral("ttyV0")});
    QCOMPARE(exported.exitCode, 0);
    // The newline on both sides makes this match a complete line, not a part of one. The suffix,
    // cleared with --clear, must come out as "suffix none".
    QVERIFY2(exported.out.contains(QStringLiteral("\nprefix 5A 2D\n")), qPrintable(exported.out));
    QVERIFY(exported.out.contains(QStringLiteral("\nsuffix none\n")));

    // Onto another scanner, its own record starting empty: the same known settings.
    m_vscan = std::make_unique<VscanProcess>(m_dir->filePath(QStringLiteral("dev/ttyV1")),
                                             QStringList{QStringLiteral("--state")});
    QVERIFY(m_vscan->start());
    // A default QJsonValue is null, not undefined: the key has to be there and say that nothing
    // was sent. The record file is the one already used for ttyV0, so this also shows that ports
    // are kept apart.
    QCOMPARE(shown(QStringLiteral("ttyV1"))[QLatin1String("lastSend")], QJsonValue());
    const Run again = run({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV1"),
                           writeProfile(QStringLiteral("exported.profile"), {exported.out})});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    // The scanner on ttyV0 was replaced above, so this answer can come only from the record.
    QJsonObject first = shown(QStringLiteral("ttyV0"));
    QJsonObject second = shown(QStringLiteral("ttyV1"));
    // Compared as vscan's lines and not as whole objects, since the objects also carry lastSend.
    QCOMPARE(vscanLinesOf(second), vscanLinesOf(first));
    QTRY_COMPARE(m_vscan->lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));

    const Run history = run({QStringLiteral("history"), QStringLiteral("--port"), QStringLiteral("ttyV0")});
    // One entry for each of the four profile lines; show, export and the sends to ttyV1 must add
    // none. In the entry checked next, 5A is 90 and 2D is 45, hence 1090 1045.
    QCOMPARE(history.out.count(u'\n'), 4);
    QVERIFY2(history.out.startsWith(QStringLiteral("20")) && history.out.contains(QStringLiteral("\tvarnoxctl\tttyV0\tsent\t02240 1090 1045\n")),
             qPrintable(history.out));
}

// Two varnoxctl apply runs and a third writer in this process, as the windows write, all at once:
// each send is recorded once and nobody is told the file was locked.
void TestCtlRecord::writersAtOnce()
{
    // A port of its own for the second run: the two must compete for the record, not for the
    // scanner.
    VscanProcess second(m_dir->filePath(QStringLiteral("dev/ttyV1")));
    QVERIFY(second.start());
    const QStringList lines{"prefix 41", "suffix 0D", "cut back 3", "min-length code93 4", "restore", "send 0001A"};
    const QString profile = writeProfile(QStringLiteral("six.profile"), lines);
    std::unique_ptr<QProcess> one(start({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV0"), profile}));
    std::unique_ptr<QProcess> two(start({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV1"), profile}));

    constexpr int WindowSends = 40;
    QStringList problems;
    {
        // The block ends the writer's life before anything is counted. The direct connection adds
        // a problem to the list the moment it is signalled, so the list is complete by then.
        RecordWriter windows(QStringLiteral("windows"), m_record);
        connect(&windows, &RecordWriter::problem, this, [&](const QString &problem) { problems << problem; },
                Qt::DirectConnection);
        PortIdentity device;
        // No scanner stands behind this name; it only keeps this writer's entries countable apart
        // from the others.
        device.name = QStringLiteral("ttyW0");
        for (int i = 0; i < WindowSends; ++i) {
            windows.record({device, {QByteArray("0001A")}, std::nullopt, SendOutcome::Sent, 1});
            // Forty pauses of 25 ms spread the writes over at least a second, to overlap with the
            // two runs, and keep the event loop going.
            QTest::qWait(25);
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return one->state() == QProcess::NotRunning && two->state() == QProcess::NotRunning; }, 30000));
    QVERIFY(problems.isEmpty());
    for (QProcess *process : {one.get(), two.get()}) {
        QCOMPARE(process->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process->readAllStandardError()), QString());
    }
    const auto recorded = [this](const QString &port) {
        return QJsonDocument::fromJson(run({QStringLiteral("history"), QStringLiteral("--port"), port,
                                            QStringLiteral("--json")}).out.toUtf8()).array().size();
    };
    QCOMPARE(recorded(QStringLiteral("ttyV0")), lines.size());
    QCOMPARE(recorded(QStringLiteral("ttyV1")), lines.size());
    QCOMPARE(recorded(QStringLiteral("ttyW0")), WindowSends);
}

void TestCtlRecord::unusableRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("no folder can be made") << "blocked" << "A send was not recorded";
    QTest::newRow("garbage in the file") << "garbage" << "was damaged: it was moved to";
    QTest::newRow("held by another writer") << "locked" << "held the file for more than 2 s";
}

// The sends go out whole and the user is told once, on standard error, for the whole run.
void TestCtlRecord::unusableRecord()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("data")));
    QSqlDatabase holder;
    std::optional<QSqlQuery> hold;
    // A plain file named varnox stands where the record's folder would have to be. That stops root
    // too, which missing permissions would not.
    if (kind == u"blocked") {
        QFile inTheWay(m_dir->filePath(QStringLiteral("data/varnox")));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        m_record = m_dir->filePath(QStringLiteral("data/varnox/record.sqlite"));
    } else if (kind == u"garbage") {
        QFile garbage(m_record);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    } else {
        // One good send first, so that a real record exists to be locked. The exclusive
        // transaction is then held open during the whole apply run.
        QVERIFY(!run({QStringLiteral("send"), QStringLiteral("--port"), QStringLiteral("ttyV0"), QStringLiteral("0001A")}).exitCode);
        holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(m_record);
        QVERIFY(holder.open());
        hold.emplace(holder);
        QVERIFY(hold->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    m_vscan->mark();
    const Run applied = run({QStringLiteral("apply"), QStringLiteral("--port"), QStringLiteral("ttyV0"),
                             writeProfile(QStringLiteral("two.profile"), {"prefix 5A 2D", "cut front 2"})});
    // The lock is released before the checks, as a failing check leaves the function at once. The
    // query and the handle must go before removeDatabase, or Qt warns that the connection is still
    // in use.
    if (hold) {
        hold->exec(QStringLiteral("ROLLBACK"));
        hold.reset();
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }
    QCOMPARE(applied.exitCode, 0);
    QCOMPARE(applied.out.count(QStringLiteral(": sent ")), 2);
    // Two sends could not be recorded normally, yet there is exactly one line on standard error.
    QCOMPARE(applied.err.count(u'\n'), 1);
    QVERIFY2(applied.err.contains(told), qPrintable(applied.err));
    // The cut is the last setting sent, so only it needs retries: once its line is there, the
    // prefix line before it has been read too.
    QTRY_COMPARE(m_vscan->lastState(QStringLiteral("cut:")), QStringLiteral("cut: 2 from the front, 0 from the back"));
    QCOMPARE(m_vscan->lastState(QStringLiteral("prefix:")), QStringLiteral("prefix: \"Z-\" (5A 2D)"));
    // The damaged file was moved away, so the sends must be found in a fresh record at the same
    // path.
    if (kind == u"garbage")
        QCOMPARE(shown(QStringLiteral("ttyV0"))[QLatin1String("cutFront")][QLatin1String("value")], 2);
}

QTEST_MAIN(TestCtlRecord)
#include "tst_ctlrecord.moc"
