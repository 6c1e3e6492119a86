/*
 * Follows codes from the bytes read, or the text typed, to the saved file. ScanLineAssembler turns
 * reads of any size into entries ending in CR LF, typedListBytes() brings a typed list into the
 * same form, dataFileBlock() makes the block to save from such a list, and DataFile appends it or
 * deletes the file. The conversions are checked from tables, the file handling in a temporary
 * folder per test. The tests share no objects, but one of them changes a limit and a signal
 * handler of the whole process and has to put both back.
 */
#include "DataFile.h"
#include "ScanLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using ByteList = QList<QByteArray>;

class TestScanLines : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
    void assemblesEntries_data();
    void assemblesEntries();
    void keepsThePendingCode();
    void blockForTheFile_data();
    void blockForTheFile();
    void typedListBytes_data();
    void typedListBytes();

    void appendCreatesThenAppends();
    void appendFailureIsReported_data();
    void appendFailureIsReported();
    void interruptedAppendLeavesTheFileAsItWas();
    void removeDeletesOrReports();
};

void TestScanLines::assemblesEntries_data()
{
    QTest::addColumn<ByteList>("reads");
    QTest::addColumn<ByteList>("entries");

    QTest::newRow("code with CR LF") << ByteList{"123\r\n"} << ByteList{"123\r\n"};
    // A lone CR ends a code as well, and the entry still gets CR LF, so the list has one form
    // whatever the scanner sends.
    QTest::newRow("code with CR only") << ByteList{"123\r"} << ByteList{"123\r\n"};
    QTest::newRow("two codes in one read")
        << ByteList{"123\r\n456\r\n"} << ByteList{"123\r\n", "456\r\n"};
    QTest::newRow("batch of CR-only codes")
        << ByteList{"1\r2\r3\r"} << ByteList{"1\r\n", "2\r\n", "3\r\n"};
    // The 4 has no CR yet and waits; the next read completes it to 45.
    QTest::newRow("CR-only code among CR LF codes, then a pending one")
        << ByteList{"1\r\n2\r3\r\n4", "5\r\n"} << ByteList{"1\r\n", "2\r\n", "3\r\n", "45\r\n"};
    // The LF arrives alone, after the entry has been given out at the CR. It must neither start a
    // new code nor produce an entry.
    QTest::newRow("code split over reads") << ByteList{"1", "23", "\r", "\n"} << ByteList{"123\r\n"};
    QTest::newRow("LF in the next read after CR")
        << ByteList{"123\r", "\n456\r", "\n"} << ByteList{"123\r\n", "456\r\n"};
    // An empty read must not make the assembler forget that a CR came last, or the LF would end up
    // in front of the 2.
    QTest::newRow("LF after an empty read still dropped")
        << ByteList{"1\r", "", "\n2\r"} << ByteList{"1\r\n", "2\r\n"};
    QTest::newRow("LF inside a code kept") << ByteList{"12\n3\r\n"} << ByteList{"12\n3\r\n"};
    QTest::newRow("LF before the first code kept") << ByteList{"\n5\r"} << ByteList{"\n5\r\n"};
    // One LF belongs to a CR. The second is data and opens the next code.
    QTest::newRow("second LF after a code kept")
        << ByteList{"1\r\n\n2\r\n"} << ByteList{"1\r\n", "\n2\r\n"};
    QTest::newRow("no CR yet") << ByteList{"123", "456\n"} << ByteList{};
    // The first CR ends an empty code, the LF is dropped, and the second CR ends another empty
    // code.
    QTest::newRow("empty codes") << ByteList{"\r\n\r"} << ByteList{"\r\n", "\r\n"};
    // The length 7 is given because a plain literal would end at the NUL. The literal is split
    // before the A because A is a hex digit and would be read as part of \x1d.
    QTest::newRow("8-bit and NUL bytes kept")
        << ByteList{QByteArray("\xe9\x00\xff\x1d" "A\r\n", 7)}
        << ByteList{QByteArray("\xe9\x00\xff\x1d" "A\r\n", 7)};
}

void TestScanLines::assemblesEntries()
{
    QFETCH(ByteList, reads);
    QFETCH(ByteList, entries);
    ScanLineAssembler assembler;
    ByteList got;
    for (const QByteArray &read : reads) {
        // The run lives for one pass of the loop and the entries are views into it, hence the copy
        // below.
        const QByteArray run = assembler.feed(read);
        for (const QByteArrayView entry : splitEntries(run))
            got += entry.toByteArray();
    }
    QCOMPARE(got, entries);
}

void TestScanLines::keepsThePendingCode()
{
    ScanLineAssembler assembler;
    // The return value holds finished entries alone; the 34 stays inside the assembler.
    QCOMPARE(assembler.feed("12\r\n34"), QByteArray("12\r\n"));
    QCOMPARE(assembler.feed("5\r"), QByteArray("345\r\n")); // the 34 waited for its CR
    QCOMPARE(assembler.feed("6\r"), QByteArray("6\r\n"));   // and nothing else did
}

void TestScanLines::blockForTheFile_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("block");

    // A final LF is dropped, then CR LF is added: 123 CR LF becomes 123 CR and then CR LF, which
    // is why the CR is doubled.
    QTest::newRow("serial entry 123") << QByteArray("123\r\n") << QByteArray("\x31\x32\x33\x0d\x0d\x0a");
    QTest::newRow("two serial entries") << QByteArray("1\r\n2\r\n") << QByteArray("1\r\n2\r\r\n");
    // There is no final LF to drop here, so just CR LF is added and the 3 stays.
    QTest::newRow("typed code without Enter keeps its last character")
        << QByteArray("123") << QByteArray("123\r\n");
    QTest::newRow("typed codes, last without Enter")
        << QByteArray("12\r\n34") << QByteArray("12\r\n34\r\n");
    QTest::newRow("one character") << QByteArray("5") << QByteArray("5\r\n");
    // The shortest list with something to drop: the LF goes, and CR LF is all that is left.
    QTest::newRow("one line feed") << QByteArray("\n") << QByteArray("\r\n");
    QTest::newRow("ends with CR") << QByteArray("1\r") << QByteArray("1\r\r\n");
}

void TestScanLines::blockForTheFile()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, block);
    // Compared as hex so that a failure shows CR and LF as 0d and 0a.
    QCOMPARE(dataFileBlock(list).toHex(' '), block.toHex(' '));
}

void TestScanLines::typedListBytes_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("representable");
    QTest::addColumn<QByteArray>("bytes");

    // Qt text documents mark the end of a paragraph with this character instead of a line feed.
    const QChar paragraph = QChar::ParagraphSeparator;
    // An empty list gives a value that is empty, which is different from no value, the answer for
    // text that cannot be saved.
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("Enter after each code")
        << (QStringLiteral("123") + paragraph + QStringLiteral("456") + paragraph) << true
        << QByteArray("123\r\n456\r\n");
    // No break is added after the last code; ending the block is left to dataFileBlock().
    QTest::newRow("last code without Enter")
        << (QStringLiteral("123") + paragraph + QStringLiteral("45")) << true
        << QByteArray("123\r\n45");
    QTest::newRow("line separator is a break too")
        << (QStringLiteral("1") + QChar(QChar::LineSeparator) + QStringLiteral("2")) << true
        << QByteArray("1\r\n2");
    QTest::newRow("Latin-1 letters and no-break space kept")
        << QStringLiteral("\u00e9\u00a0\u00ff") << true << QByteArray("\xe9\xa0\xff");
    // The euro sign has no Latin-1 byte. The whole text is refused, with no substitute character
    // and no shortened 12.
    QTest::newRow("character outside Latin-1") << QStringLiteral("12\u20ac") << false << QByteArray();
}

void TestScanLines::typedListBytes()
{
    QFETCH(QString, raw);
    QFETCH(bool, representable);
    QFETCH(QByteArray, bytes);
    // The leading :: is needed because the test slot has the same name and hides the function.
    const std::optional<QByteArray> got = ::typedListBytes(raw);
    // A mismatch returns here, so the dereference below is reached with a value present.
    QCOMPARE(got.has_value(), representable);
    if (representable)
        QCOMPARE(got->toHex(' '), bytes.toHex(' '));
}

static QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker text makes a missing file differ from an empty one in a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestScanLines::appendCreatesThenAppends()
{
    QTemporaryDir folder;
    const DataFile file(folder.path());
    QCOMPARE(file.path(), QDir(folder.path()).filePath("DATA.TXT"));
    // Constructing a DataFile creates nothing; the file comes with the first append.
    QVERIFY(!QFile::exists(file.path()));

    QCOMPARE(file.append("123\r\r\n"), std::nullopt);
    QCOMPARE(readAll(file.path()), QByteArray("123\r\r\n"));
    QCOMPARE(file.append(QByteArray("\xe9\x00\r\n", 4)), std::nullopt);
    // 6 bytes from the first append and 4 from the second, NUL included, with nothing added
    // between them.
    QCOMPARE(readAll(file.path()).toHex(' '), QByteArray("123\r\r\n\xe9\x00\r\n", 10).toHex(' '));
}

void TestScanLines::appendFailureIsReported_data()
{
    QTest::addColumn<QString>("place"); // how the folder is made unwritable
    // Part of the text expected in the message: the system's own words in two rows, the program's
    // in the device row.
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder is a regular file") << "file" << "Not a directory";
    QTest::newRow("folder does not exist") << "missing" << "No such file or directory";
    QTest::newRow("name is a device") << "device" << "it is a device, not a file";
}

void TestScanLines::appendFailureIsReported()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);
    QTemporaryDir base;
    // For "missing" this path is left as it is, so the folder does not exist.
    QString folder = base.filePath("data");
    if (place == "file") {
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (place == "device") {
        QVERIFY(QDir(base.path()).mkdir("data"));
        // DATA.TXT becomes a link to a device that can be opened but refuses writes as a full disk
        // would. The expected reason shows that it is turned down for being a device, not for the
        // failed write.
        QVERIFY(QFile::link("/dev/full", QDir(folder).filePath("DATA.TXT")));
    }
    const std::optional<QString> failure = DataFile(folder).append("123\r\r\n");
    QVERIFY(failure.has_value());
    QVERIFY2(failure->contains(reason, Qt::CaseInsensitive), qPrintable(*failure));
}

void TestScanLines::interruptedAppendLeavesTheFileAsItWas()
{
    QTemporaryDir folder;
    const DataFile file(folder.path());
    QCOMPARE(file.append("first\r\r\n"), std::nullopt);

    // A file-size limit a few bytes above the present size: the write stops half way, as on a
    // disk that fills up during the save.
    rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with "File too large" instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // The file has 8 bytes, so 3 of the 9 in "second" CR CR LF still fit. Just the soft limit is
    // lowered, since a process without privileges could not raise the hard one again.
    limited.rlim_cur = 8 + 3;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked after the limit and the handler are back: a failing check
    // returns at once and would leave both in place for the tests that follow.
    const std::optional<QString> failure = file.append("second\r\r\n");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(failure.has_value());
    QVERIFY2(failure->contains("too large", Qt::CaseInsensitive), qPrintable(*failure));
    // The 3 bytes that did fit are gone again, so no half code is left for the next append to run
    // on from.
    QCOMPARE(readAll(file.path()), QByteArray("first\r\r\n"));
    QCOMPARE(file.append("third\r\r\n"), std::nullopt);
    QCOMPARE(readAll(file.path()), QByteArray("first\r\r\nthird\r\r\n"));
}

void TestScanLines::removeDeletesOrReports()
{
    QTemporaryDir folder;
    const DataFile file(folder.path());
    QCOMPARE(file.remove(), std::nullopt); // nothing there: nothing to report
    QVERIFY(!file.append("1\r\r\n"));
    QCOMPARE(file.remove(), std::nullopt);
    QVERIFY(!QFile::exists(file.path()));

    // A folder by that name cannot be deleted as a file.
    QVERIFY(QDir(folder.path()).mkpath("DATA.TXT/inner"));
    const std::optional<QString> failure = file.remove();
    QVERIFY(failure.has_value());
    QVERIFY(!failure->isEmpty());
    // The folder and what is in it are still there after the failed attempt.
    QVERIFY(QFileInfo(file.path()).isDir());
}

QTEST_GUILESS_MAIN(TestScanLines)
#include "tst_scanlines.moc"
