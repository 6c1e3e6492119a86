/*
 * Checks setup sheets from profile text to printed symbol. In process, the text goes through
 * parseProfile and setupSheetFromProfile to a list of entries, layOutSheet places them on pages,
 * writeSheetFiles draws them, and readSymbolFile decodes the images so the bytes can be compared
 * with the commands that went in. The last two tests run the built program as a child process
 * instead and check its exit status, its output and the files it leaves. One long profile feeds
 * both the in-process round trip and the test of the output formats.
 */
#include "ImageSymbols.h"
#include "SetupSheet.h"
#include "SheetFiles.h"
#include "SheetLayout.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Forty settings of every kind, with long prefixes, control characters and an interface command
// at the end: far more symbols than one page holds.
QByteArray fortyLineProfile()
{
    // The first line is a comment and yields no setting, so these 41 lines of text parse to 40: 2
    // affixes, 10 minimum lengths, 16 cuts, then 5 and 7 more. The round trip test expects exactly
    // 40, so adding or removing a line here means changing it there.
    QByteArrayList lines{"# forty lines", "prefix 5A 2D 41 42 43 44", "suffix 0D 0A"};
    const char *const symbologies[] = {"code39", "code128", "code93", "codabar", "itf25",
                                       "industrial25", "matrix25", "standard25", "msi", "plessey"};
    for (const char *symbology : symbologies)
        lines << QByteArray("min-length ") + symbology + ' ' + QByteArray::number(qstrlen(symbology));
    for (int i = 1; i <= 8; ++i)
        lines << "cut front " + QByteArray::number(i) << "cut back " + QByteArray::number(10 + i);
    // The escapes stand in the profile as plain text: the doubled backslashes leave a backslash
    // and a letter each, and the tab is a name in angle brackets. The round trip test expects that
    // name to come back as one tab byte.
    lines << "restore" << "send 0212@<TAB>" << "send 0213@\\r\\n" << "suffix 2E" << "prefix 3E 3E 3E 3E 3E 3E";
    lines << "send 00210 00211" << "send 0217@[STX]" << "cut front 9" << "cut back 19" << "min-length code39 12"
          << "send 0014" << "send --yes 000602";
    return lines.join('\n') + '\n';
}

// QVERIFY cannot be used in a function that returns a value, so a refusal only prints its line and
// reason; the caller's comparisons have to fail the test.
QList<ProfileLine> parsed(const QByteArray &text)
{
    const ProfileOrRefusal profile = parseProfile(text);
    if (profile.isRefused())
        qWarning() << "line" << profile.badLine << profile.refusal;
    return profile.lines;
}

QByteArrayList commandsOf(const SetupSheet &sheet)
{
    QByteArrayList commands;
    for (const SheetEntry &entry : sheet.entries)
        commands << entry.command;
    return commands;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the rows for the slot of the same name, which then runs once per row.
class tst_sheet : public QObject
{
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void fortyLineProfileReadsBackInOrder_data();
    void fortyLineProfileReadsBackInOrder();
    void interfaceCommandsCarryTheWindowsWarning();
    void commandLineRefuses_data();
    void commandLineRefuses();
    void commandLineWritesEachFormat();
};

void tst_sheet::captions_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("captions");
    // 5A 2D is ASCII for Z and hyphen. A prefix, suffix or cut becomes three commands, hence three
    // captions from 1 of 3 to 3 of 3; a minimum length or a single send is one command and carries
    // no count.
    QTest::newRow("prefix in its characters") << QByteArray("prefix 5A 2D")
        << QStringList{QStringLiteral("prefix \"Z-\": 1 of 3"), QStringLiteral("prefix \"Z-\": 2 of 3"), QStringLiteral("prefix \"Z-\": 3 of 3")};
    QTest::newRow("control characters by name") << QByteArray("suffix 0D 20")
        << QStringList{QStringLiteral("suffix \"<CR><space>\": 1 of 3"), QStringLiteral("suffix \"<CR><space>\": 2 of 3"),
                       QStringLiteral("suffix \"<CR><space>\": 3 of 3")};
    QTest::newRow("one command, no count") << QByteArray("min-length itf25 6")
        << QStringList{QStringLiteral("minimum length of ITF-25: 6")};
    QTest::newRow("one digit cut") << QByteArray("cut front 1")
        << QStringList{QStringLiteral("cut 1 digit from the front: 1 of 3"), QStringLiteral("cut 1 digit from the front: 2 of 3"),
                       QStringLiteral("cut 1 digit from the front: 3 of 3")};
    QTest::newRow("cut") << QByteArray("cut back 2")
        << QStringList{QStringLiteral("cut 2 digits from the back: 1 of 3"), QStringLiteral("cut 2 digits from the back: 2 of 3"),
                       QStringLiteral("cut 2 digits from the back: 3 of 3")};
    QTest::newRow("send as given") << QByteArray("send 000603") << QStringList{QStringLiteral("send 000603")};
}

void tst_sheet::captions()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, captions);
    const SetupSheet sheet = setupSheetFromProfile(QStringLiteral("t"), {}, parsed("# first\n" + line));
    QStringList got;
    for (const SheetEntry &entry : sheet.entries) {
        QCOMPARE(entry.profileLine, 2);
        QCOMPARE(entry.number, got.size() + 1);
        got << entry.caption();
    }
    QCOMPARE(got, captions);
}

void tst_sheet::fortyLineProfileReadsBackInOrder_data()
{
    QTest::addColumn<QPageSize>("pageSize");
    QTest::newRow("A4") << QPageSize(QPageSize::A4);
    QTest::newRow("Letter") << QPageSize(QPageSize::Letter);
}

// What is printed is what a scanner reads: every symbol of every page decodes as the command it
// stands for, flagged as configuration, in the profile's order; none runs off its page.
void tst_sheet::fortyLineProfileReadsBackInOrder()
{
    QFETCH(QPageSize, pageSize);
    const QList<ProfileLine> lines = parsed(fortyLineProfile());
    QCOMPARE(lines.size(), 40);
    const SetupSheet sheet = setupSheetFromProfile(QStringLiteral("forty.profile"), QDateTime::currentDateTime(), lines);
    QVERIFY(!sheet.encodingError());

    const QSizeF paper = pageSize.size(QPageSize::Millimeter);
    const SheetLayout layout = layOutSheet(sheet, paper);
    QVERIFY(layout.pages.size() > 5);
    QCOMPARE(layout.moduleMm, SheetLayout::ModuleMm);
    // Within the margins, give or take a rounding error of the millimetre arithmetic.
    const double margin = SheetLayout::MinimumMarginMm - 1e-6;
    const QRectF printable = QRectF(QPointF(0, 0), paper).adjusted(margin, margin, -margin, -margin);
    int placedCount = 0;
    for (const SheetPage &page : layout.pages) {
        QVERIFY(!page.entries.isEmpty());
        for (qsizetype i = 0; i < page.entries.size(); ++i) {
            const PlacedEntry &placed = page.entries.at(i);
            // placed.entry is a zero-based index into sheet.entries, and the counter runs on
            // across pages: if one page ends with entry 6, the next has to begin with 7. A
            // skipped, repeated or reordered entry fails here.
            QCOMPARE(placed.entry, placedCount++);
            for (const QRectF &part : {placed.caption, placed.symbol, placed.text, placed.number})
                QVERIFY2(printable.contains(part), qPrintable(QStringLiteral("symbol %1").arg(placed.entry + 1)));
            QVERIFY(placed.symbol.contains(placed.bars));
            QVERIFY(!layout.header.intersects(placed.caption) && !layout.footer.intersects(placed.text));
            // Strictly less, so one entry's text may not even touch the next one's caption. The
            // first entry of a page has no neighbour above it.
            if (i > 0)
                QVERIFY(page.entries.at(i - 1).text.bottom() < placed.caption.top());
        }
    }
    QCOMPARE(placedCount, sheet.entries.size());

    QTemporaryDir folder;
    const SheetFiles files = writeSheetFiles(sheet, pageSize, folder.filePath(QStringLiteral("sheet.png")));
    QVERIFY2(files.error.isEmpty(), qPrintable(files.error));
    QCOMPARE(files.written.size(), layout.pages.size());
    QByteArrayList read;
    for (qsizetype page = 0; page < files.written.size(); ++page) {
        const vscan::ImageSymbolsOrError symbols = vscan::readSymbolFile(files.written.at(page));
        QVERIFY2(symbols.error.isEmpty(), qPrintable(symbols.error));
        QCOMPARE(symbols.symbols.size(), layout.pages.at(page).entries.size());
        for (const vscan::ImageSymbol &symbol : symbols.symbols) {
            QVERIFY(symbol.readerInit);
            read << symbol.bytes;
        }
    }
    // Holds only if the files are listed in page order and the reader returns each page's symbols
    // in printed order, so both are checked along with the bytes.
    QCOMPARE(read, commandsOf(sheet));
    QVERIFY(read.contains(QByteArray("0212@\t")));
}

void tst_sheet::interfaceCommandsCarryTheWindowsWarning()
{
    const SetupSheet sheet = setupSheetFromProfile(
        QStringLiteral("t"), {}, parsed("send 000603 0014\nsend --yes 000B0 000601\n"));
    // Each code given to send becomes an entry of its own: indexes 0 and 1 come from the first
    // line, 2 and 3 from the second.
    QCOMPARE(commandsOf(sheet), (QByteArrayList{"000603", "0014", "000B0", "000601"}));
    QCOMPARE(sheet.entries.at(0).warning, std::nullopt);
    QCOMPARE(sheet.entries.at(1).warning, std::nullopt);
    QVERIFY(sheet.entries.at(2).warning->startsWith(QStringLiteral("This command reset to DEFAULT")));
    QVERIFY(sheet.entries.at(3).warning->startsWith(QStringLiteral("This command reset to RS232")));
    const SheetLayout layout = layOutSheet(sheet, QPageSize(QPageSize::A4).size(QPageSize::Millimeter));
    const QList<PlacedEntry> &placed = layout.pages.first().entries;
    // An entry without a warning has an empty warning rectangle. The check at index 2 relies on
    // the first A4 page holding at least three entries.
    QVERIFY(placed.at(1).warning.isEmpty());
    // The warning is read before the symbol it warns of.
    QVERIFY(placed.at(2).warning.bottom() <= placed.at(2).symbol.top());
}

void tst_sheet::commandLineRefuses_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QStringList>("arguments");
    // In sysexits terms, 64 is a wrong command line, 65 bad profile content, 66 an input that
    // cannot be read and 73 an output that cannot be created.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // P and OUT in the arguments are placeholders: the temporary folder does not exist yet while
    // the rows are built, so the test fills in the real paths.
    const QByteArray good = "prefix 5A 2D\n";
    QTest::newRow("no output") << good << QStringList{QStringLiteral("P")} << 64 << QStringLiteral("-o FILE");
    QTest::newRow("two profiles") << good << QStringList{QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("-o"), QStringLiteral("x.pdf")} << 64
                                  << QStringLiteral("one profile");
    QTest::newRow("unknown format") << good << QStringList{QStringLiteral("P"), QStringLiteral("-o"), QStringLiteral("OUT/x.jpg")} << 64
                                    << QStringLiteral(".pdf, .png or .svg");
    QTest::newRow("unknown page") << good << QStringList{QStringLiteral("P"), QStringLiteral("-o"), QStringLiteral("OUT/x.pdf"), QStringLiteral("--page"), QStringLiteral("A5")}
                                  << 64 << QStringLiteral("a4 or letter");
    QTest::newRow("bad line") << QByteArray("prefix 5A\ncut sideways 2\n") << QStringList{QStringLiteral("P"), QStringLiteral("-o"), QStringLiteral("OUT/x.pdf")}
                              << 65 << QStringLiteral("profile:2: cut takes front or back");
    QTest::newRow("empty profile") << QByteArray("# nothing\n") << QStringList{QStringLiteral("P"), QStringLiteral("-o"), QStringLiteral("OUT/x.pdf")}
                                   << 65 << QStringLiteral("sets nothing");
    QTest::newRow("missing profile") << QByteArray() << QStringList{QStringLiteral("OUT/none"), QStringLiteral("-o"), QStringLiteral("OUT/x.pdf")}
                                     << 66 << QStringLiteral("cannot read the profile");
    QTest::newRow("unwritable") << good << QStringList{QStringLiteral("P"), QStringLiteral("-o"), QStringLiteral("OUT/no/such/x.png")} << 73
                                << QStringLiteral("cannot write");
}

// A refusal says why on standard error, with the sysexits status, and leaves no file behind.
void tst_sheet::commandLineRefuses()
{
    QFETCH(QByteArray, profile);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("profile")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(profile);
    file.close();
    // P has to be the whole argument, while OUT is replaced inside a longer one: OUT/x.pdf becomes
    // the folder's path followed by /x.pdf.
    for (QString &argument : arguments)
        argument = argument == u"P" ? file.fileName() : argument.replace(QStringLiteral("OUT"), folder.path());
    QProcess sheet;
    sheet.start(QStringLiteral(VARNOX_SHEET_PATH), arguments);
    QVERIFY(sheet.waitForFinished(30000));
    QCOMPARE(sheet.exitCode(), status);
    const QString errors = QString::fromUtf8(sheet.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QVERIFY(sheet.readAllStandardOutput().isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("profile")});
}

void tst_sheet::commandLineWritesEachFormat()
{
    QTemporaryDir folder;
    QFile profile(folder.filePath(QStringLiteral("forty.profile")));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(fortyLineProfile());
    profile.close();
    // Returns the lines the program printed, one path per file written. A failed run only prints a
    // warning here; the caller's comparison of the paths fails the test.
    const auto run = [&](const QString &output) {
        QProcess sheet;
        // The child gets a copy of the environment without a platform choice or a display, so it
        // has to manage without them even when the test runs on a desktop.
        sheet.setProcessEnvironment([] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("DISPLAY"));
            return environment;
        }());
        sheet.start(QStringLiteral(VARNOX_SHEET_PATH),
                    {profile.fileName(), QStringLiteral("-o"), folder.filePath(output), QStringLiteral("--page"), QStringLiteral("a4")});
        sheet.waitForFinished(60000);
        if (sheet.exitCode() != 0)
            qWarning() << sheet.readAllStandardError();
        return QString::fromUtf8(sheet.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };

    // The page count comes from laying out the same profile in process, so it follows changes to
    // the layout.
    const SetupSheet expected = setupSheetFromProfile(QStringLiteral("t"), {}, parsed(fortyLineProfile()));
    const int pages = int(layOutSheet(expected, QPageSize(QPageSize::A4).size(QPageSize::Millimeter)).pages.size());

    // Without a display: one PDF of every page.
    QCOMPARE(run(QStringLiteral("sheet.pdf")), QStringList{folder.filePath(QStringLiteral("sheet.pdf"))});
    // pdfinfo is a separate program that must be on the PATH; if it cannot start, waitForFinished
    // returns false and the test fails.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {folder.filePath(QStringLiteral("sheet.pdf"))});
    QVERIFY(info.waitForFinished(30000));
    // Whitespace before the number and the newline after it pin the whole count: with 7 pages,
    // neither 17 nor 70 matches.
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));

    const QStringList svgs = run(QStringLiteral("sheet.svg"));
    QCOMPARE(svgs.size(), pages);
    QCOMPARE(svgs.at(1), folder.filePath(QStringLiteral("sheet-2.svg")));
    QFile svg(svgs.last());
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));

    const QStringList pngs = run(QStringLiteral("sheet.png"));
    QCOMPARE(pngs.size(), pages);
    QByteArrayList read;
    for (const QString &png : pngs) {
        for (const vscan::ImageSymbol &symbol : vscan::readSymbolFile(png).symbols)
            read << symbol.bytes;
    }
    QCOMPARE(read, commandsOf(expected));
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included after the definition.
QTEST_MAIN(tst_sheet)
#include "tst_sheet.moc"
