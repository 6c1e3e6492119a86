// A setup sheet against the virtual scanner: the README's example profile applied over the wire to
// one vscan, and printed as a sheet that another vscan reads, end in the same settings.
#include "BarcodeSymbol.h"
#include "SetupSheet.h"
#include "SheetLayout.h"
#include "VscanProcess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The example profile as the README shows it: the indented lines from "# shop.profile".
QByteArray readmeProfile()
{
    QFile readme(QStringLiteral(VARNOX_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList profile;
    for (const QByteArray &line : readme.readAll().split('\n')) {
        if (profile.isEmpty() && !line.startsWith("    # shop.profile"))
            continue;
        if (!line.startsWith("    "))
            break;
        profile << line.mid(4);
    }
    return profile.join('\n') + '\n';
}

const QStringList Settings{QStringLiteral("prefix:"), QStringLiteral("suffix:"), QStringLiteral("cut:"),
                           QStringLiteral("minimum length:")};

QStringList stateOf(VscanProcess &scanner)
{
    QStringList state;
    for (const QString &setting : Settings)
        state << scanner.lastState(setting);
    return state;
}

// The decoder commands a vscan took, in order.
QStringList commandsTaken(VscanProcess &scanner)
{
    QStringList commands;
    static const QRegularExpression command(QStringLiteral("command (\"[^\"]*\")"));
    for (const QRegularExpressionMatch &match : command.globalMatch(scanner.output()))
        commands << match.captured(1);
    return commands;
}

} // namespace

class TestSheetEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sheetSetsWhatApplySets();

private:
    int run(const QString &program, const QStringList &arguments, QString *output = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSheetEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dev")));
}

void TestSheetEndToEnd::cleanup()
{
    m_dir.reset();
}

int TestSheetEndToEnd::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNOX_DEVICE_DIR"), m_dir->filePath(QStringLiteral("dev")));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The scanners go on printing meanwhile; their output is read by the event loop.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitCode() != 0)
        qWarning().noquote() << program << process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestSheetEndToEnd::sheetSetsWhatApplySets()
{
    const QByteArray profileText = readmeProfile();
    QVERIFY2(profileText.contains("prefix 5A 2D") && profileText.contains("send 000603"), profileText.constData());
    const QString profile = m_dir->filePath(QStringLiteral("shop.profile"));
    QFile file(profile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(profileText);
    file.close();

    // Over the wire.
    VscanProcess wired(m_dir->filePath(QStringLiteral("dev/ttyWIRED")), {QStringLiteral("--state")});
    QVERIFY(wired.start());
    QCOMPARE(run(QStringLiteral(VARNOXCTL_PATH), {QStringLiteral("apply"), QStringLiteral("--port"),
                                                  QStringLiteral("ttyWIRED"), profile}),
             0);

    // On paper, with a product's Code 128 symbol that reads as a command under the last row.
    QString written;
    QCOMPARE(run(QStringLiteral(VARNOX_SHEET_PATH), {profile, QStringLiteral("-o"), m_dir->filePath(QStringLiteral("sheet.png")),
                                                     QStringLiteral("--page"), QStringLiteral("a4")},
                 &written),
             0);
    const QStringList pages = written.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!pages.isEmpty());
    const SetupSheet sheet = setupSheetFromProfile(QStringLiteral("shop.profile"), {}, parseProfile(profileText).lines);
    const SheetLayout layout = layOutSheet(sheet, QPageSize(QPageSize::A4).size(QPageSize::Millimeter));
    QCOMPARE(pages.size(), layout.pages.size());
    QImage last(pages.last());
    QVERIFY(!last.isNull());
    {
        const double dotsPerMm = 300 / 25.4;
        const QRectF below = layout.pages.last().entries.last().text;
        const BarcodeSymbol product = encodeCode128("003204");
        QPainter painter(&last);
        drawBarcode(painter, QRectF(std::round(below.left() * dotsPerMm), std::round((below.bottom() + 12) * dotsPerMm),
                                    5 * product.modules, std::round(10 * dotsPerMm)),
                    product);
    }
    QVERIFY(last.save(pages.last()));

    QStringList reading{QStringLiteral("--state")};
    for (const QString &page : pages)
        reading << QStringLiteral("--read-image") << page;
    const QString readerLink = m_dir->filePath(QStringLiteral("dev/ttyREAD"));
    VscanProcess reader(readerLink, reading);
    QVERIFY(reader.start());
    QVERIFY(reader.waitFor(QStringLiteral("data Code128 \"003204\"")));

    QCOMPARE(commandsTaken(reader), commandsTaken(wired));
    QCOMPARE(stateOf(reader), stateOf(wired));
    QVERIFY(stateOf(reader).at(3).contains(QStringLiteral("Code 39 6")));
    QVERIFY2(reader.faults().isEmpty(), qPrintable(reader.faults().join(u'\n')));
    QVERIFY2(wired.faults().isEmpty(), qPrintable(wired.faults().join(u'\n')));

    // The product's code goes out as data, formatted with the settings read before it, once a
    // program opens the port that came back after 000603.
    reader.mark();
    QVERIFY(reader.waitFor(QStringLiteral("ready: connect the program")));
    const int port = ::open(QFile::encodeName(readerLink).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(port >= 0);
    QByteArray received;
    (void)QTest::qWaitFor([&] {
        char buffer[64];
        const ssize_t n = ::read(port, buffer, sizeof buffer);
        if (n > 0)
            received.append(buffer, n);
        return received.endsWith("\r\n");
    }, 10000);
    ::close(port);
    QCOMPARE(received, QByteArray("Z-03204\r\r\n"));
    QCOMPARE(stateOf(reader), stateOf(wired));
}

QTEST_MAIN(TestSheetEndToEnd)
#include "tst_e2e_sheet.moc"
