/*
 * Checks how catalogue text becomes rows of setting and command, how a command is expanded,
 * trimmed, classified or refused before sending, and how much of a catalogue file is read. The
 * parsing and command tests pass byte arrays straight to the functions under test, row by row from
 * their _data slots. The file tests create real files, links, pipes and folders in one temporary
 * folder and look at both the bytes read and the notice for the user.
 */
#include "CommandCatalogue.h"
#include "CommandEffects.h"
#include "SelectedCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Lets rows travel through the test-data table as a column type; the macro has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(CatalogueRow)

namespace {

CatalogueRow entry(const QByteArray &setting, const QByteArray &command)
{
    return {true, setting, command};
}

// Stands for an item without a semicolon. Such an item still takes a place in the list, so the
// rows after it keep their numbers.
CatalogueRow noEntry()
{
    return {};
}

// Builds numbered items of known length: items(2) is "Setting 1;C1" and "Setting 2;C2", each with
// CR LF, 28 bytes in all.
QByteArray items(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "Setting " + QByteArray::number(i) + ";C" + QByteArray::number(i) + "\r\n";
    return bytes;
}

// A file of the bytes given, then holes up to size bytes: gigabytes that take no disk.
bool writeSparse(const QString &path, const QByteArray &bytes, qint64 size)
{
    QFile file(path);
    // resize() comes after the write and must not be given less than the bytes written, or it
    // would cut them off. The part it adds reads back as NULs.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.resize(size);
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void readsItems_data();
    void readsItems();
    void stopsAfterTheLastItemRead();

    void expandsTheFiveNotations_data();
    void expandsTheFiveNotations();
    void recognisesSpecialCommandsExactly_data();
    void recognisesSpecialCommandsExactly();
    void trimsBlanksOnly_data();
    void trimsBlanksOnly();
    void refusesCommandsHoldingNul_data();
    void refusesCommandsHoldingNul();

    void readsTheFileOnlyAsFarAsItsItems_data();
    void readsTheFileOnlyAsFarAsItsItems();
    void refusesWhatIsNoTextFile_data();
    void refusesWhatIsNoTextFile();

private:
    // Shared by the file tests and deleted with the test object. Each test must use names in it
    // that do not clash with those of the others.
    QTemporaryDir m_dir;
};

void TestCatalogue::readsItems_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<CatalogueRow>>("rows");

    QTest::newRow("LF line ends") << QByteArray("Beep on;0001\nBeep off;0002\n")
                                  << QList {entry("Beep on", "0001"), entry("Beep off", "0002")};
    QTest::newRow("CR LF line ends") << QByteArray("Beep on;0001\r\nBeep off;0002\r\n")
                                     << QList {entry("Beep on", "0001"), entry("Beep off", "0002")};
    QTest::newRow("CR line ends") << QByteArray("Beep on;0001\rBeep off;0002")
                                  << QList {entry("Beep on", "0001"), entry("Beep off", "0002")};
    QTest::newRow("no line end after the last item")
        << QByteArray("Beep on;0001") << QList {entry("Beep on", "0001")};
    // A comma inside quotes belongs to the item; the one after the closing quote ends it. The
    // command therefore keeps its own comma, "0311,2".
    QTest::newRow("quoted item with commas")
        << QByteArray("\"Prefix, suffix;0311,2\",Beep on;0001\n")
        << QList {entry("Prefix, suffix", "0311,2"), entry("Beep on", "0001")};
    // The first semicolon divides setting from command, and a later one is part of the command.
    QTest::newRow("two semicolons") << QByteArray("Terminator;0212@;X\n")
                                    << QList {entry("Terminator", "0212@;X")};
    QTest::newRow("item without semicolon keeps later rows")
        << QByteArray("-- Beeper --\nBeep on;0001\n\nBeep off;0002\n")
        << QList {noEntry(), entry("Beep on", "0001"), noEntry(), entry("Beep off", "0002")};
    QTest::newRow("comma before the semicolon makes two items")
        << QByteArray("Beep, loud;0003\nBeep off;0002\n")
        << QList {noEntry(), entry("loud", "0003"), entry("Beep off", "0002")};
    // Blanks and tabs are skipped only at the start of an item. Those before and after the
    // semicolon stay, which is why commands are trimmed again when they are sent.
    QTest::newRow("leading blanks skipped, trailing ones kept")
        << QByteArray("   Beep on ;  0001 \n\t Beep off;0002\n")
        << QList {entry("Beep on ", "  0001 "), entry("Beep off", "0002")};
    QTest::newRow("notation shown as written")
        << QByteArray("Tab terminator;0212@<TAB>\nCR terminator;0212@\\r\n")
        << QList {entry("Tab terminator", "0212@<TAB>"), entry("CR terminator", "0212@\\r")};
    QTest::newRow("bytes above 127 kept")
        << QByteArray("Caf\xe9 \xb5;00\xff\x80\n") << QList {entry("Caf\xe9 \xb5", "00\xff\x80")};
    QTest::newRow("text after a closing quote ignored")
        << QByteArray("\"Beep on;0001\" rest,Beep off;0002\n")
        << QList {entry("Beep on", "0001"), entry("Beep off", "0002")};
    // Inside quotes a line end does not end the item either, so the command here runs over two
    // lines.
    QTest::newRow("quoted item over a line end")
        << QByteArray("\"Two;lines\nof it\"\nBeep off;0002\n")
        << QList {entry("Two", "lines\nof it"), entry("Beep off", "0002")};
    QTest::newRow("unterminated quote runs to the end")
        << QByteArray("\"Beep on;0001,0002\n") << QList {entry("Beep on", "0001,0002\n")};
    // A lone semicolon makes an entry with two empty texts, whereas the lone line end below makes
    // a row that is no entry.
    QTest::newRow("empty setting and command") << QByteArray(";\n") << QList {entry("", "")};
    QTest::newRow("empty file") << QByteArray() << QList<CatalogueRow> {};
    QTest::newRow("only a line end") << QByteArray("\n") << QList {noEntry()};
    // The literal is split because B and e are hex digits: joined, the last escape would swallow
    // them.
    QTest::newRow("UTF-8 byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBF" "Beep on;0001\n") << QList {entry("Beep on", "0001")};
    // The mark has to be skipped before the quote is looked for. Otherwise the item would not
    // start with a quote and its comma would cut it in two.
    QTest::newRow("byte-order mark before a quoted item")
        << QByteArray("\xEF\xBB\xBF\"Interface: RS232 (9600, 8N1);000601\"\n")
        << QList {entry("Interface: RS232 (9600, 8N1)", "000601")};
    QTest::newRow("byte-order mark later is text")
        << QByteArray("A;1\n\xEF\xBB\xBF" "B;2\n")
        << QList {entry("A", "1"), entry("\xEF\xBB\xBF" "B", "2")};
}

void TestCatalogue::readsItems()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<CatalogueRow>, rows);
    const QList<CatalogueRow> read = readCommandCatalogue(file);
    // The sizes are compared first so that the loop cannot index past the end of the shorter list.
    QCOMPARE(read.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QByteArray where = "row " + QByteArray::number(i);
        // isEntry is compared on its own, because a row that is no entry and an entry with empty
        // texts do not differ in their texts.
        QVERIFY2(read[i].isEntry == rows[i].isEntry, where);
        QVERIFY2(read[i].setting == rows[i].setting, where + ": " + read[i].setting);
        QVERIFY2(read[i].command == rows[i].command, where + ": " + read[i].command);
    }
}

// Parses 50 items more than the limit and expects exactly the limit back, without the rest. Row
// numbers start at 0 and settings at 1, so rows[300] is setting 301 and the last row is setting
// 9000.
void TestCatalogue::stopsAfterTheLastItemRead()
{
    QByteArray file;
    for (int i = 1; i <= MaxCatalogueItems + 50; ++i)
        file += "Setting " + QByteArray::number(i) + ";C" + QByteArray::number(i) + "\r\n";
    const QList<CatalogueRow> rows = readCommandCatalogue(file);
    QCOMPARE(rows.size(), MaxCatalogueItems);
    QCOMPARE(rows[300], entry("Setting 301", "C301"));
    QCOMPARE(rows.last(), entry("Setting 9000", "C9000"));
}

// A notation is replaced only when the whole text is its code, the @ and the notation. In the
// texts "\\r" is a backslash and an r, two characters; in the expected bytes "\r" is the single
// byte 0D.
void TestCatalogue::expandsTheFiveNotations_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("[STX]") << QByteArray("0217@[STX]") << QByteArray("0217@\x02");
    QTest::newRow("\\r") << QByteArray("0212@\\r") << QByteArray("0212@\r");
    QTest::newRow("\\r\\n") << QByteArray("0213@\\r\\n") << QByteArray("0213@\r\n");
    QTest::newRow("<TAB>") << QByteArray("0212@<TAB>") << QByteArray("0212@\t");
    QTest::newRow("[ETX]") << QByteArray("0211@[ETX]") << QByteArray("0211@\x03");
    // 0213 goes with \r\n, so with <TAB> after it the text is left as it is.
    QTest::newRow("other code before a notation") << QByteArray("0213@<TAB>")
                                                  << QByteArray("0213@<TAB>");
    QTest::newRow("notation inside a longer text") << QByteArray("X0212@<TAB>")
                                                   << QByteArray("X0212@<TAB>");
    QTest::newRow("lower case") << QByteArray("0212@<tab>") << QByteArray("0212@<tab>");
    QTest::newRow("plain command") << QByteArray("000401") << QByteArray("000401");
}

void TestCatalogue::expandsTheFiveNotations()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, sent);
    QCOMPARE(expandCommandNotation(text), sent);
}

void TestCatalogue::recognisesSpecialCommandsExactly_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<CommandEffect>("effect");
    QTest::addColumn<QString>("warningStart");
    // A null string marks the commands that must give no warning; the test takes an empty
    // warningStart to mean that.
    const QString none;
    const QString toDefault = QStringLiteral("This command reset to DEFAULT and KW Interface, so");
    const QString toRs232 = QStringLiteral("This command reset to RS232 Interface, so");
    QTest::newRow("000B0") << QByteArray("000B0") << CommandEffect::HandsOver << toDefault;
    QTest::newRow("000602") << QByteArray("000602") << CommandEffect::HandsOver
                            << QStringLiteral("This command reset to KW Interface, so");
    QTest::newRow("000601") << QByteArray("000601") << CommandEffect::HandsOver << toRs232;
    QTest::newRow("000603") << QByteArray("000603") << CommandEffect::Reopens << none;
    // Every sender trims blanks, so they cannot hide a hand-over or a reopening.
    QTest::newRow("blanks before") << QByteArray("  000601") << CommandEffect::HandsOver << toRs232;
    QTest::newRow("blank after") << QByteArray("000603 ") << CommandEffect::Reopens << none;
    QTest::newRow("blanks around") << QByteArray(" 000B0 ") << CommandEffect::HandsOver << toDefault;
    // Anything else is part of the command the scanner gets.
    QTest::newRow("tab after") << QByteArray("000603\t") << CommandEffect::Ordinary << none;
    QTest::newRow("lower case") << QByteArray("000b0") << CommandEffect::Ordinary << none;
    // The blank between the two commands is not at an edge, so trimming leaves it and the text
    // equals neither command.
    QTest::newRow("two commands in one text") << QByteArray("000603 000601") << CommandEffect::Ordinary
                                              << none;
    QTest::newRow("longer") << QByteArray("0006031") << CommandEffect::Ordinary << none;
    QTest::newRow("notation") << QByteArray("0212@<TAB>") << CommandEffect::Ordinary << none;
    QTest::newRow("ordinary") << QByteArray("000604") << CommandEffect::Ordinary << none;
    QTest::newRow("empty") << QByteArray() << CommandEffect::Ordinary << none;
}

// Three functions must agree on each command: the effect, the interface handed over, and the
// warning. An interface is named exactly when the effect is HandsOver, and a warning exists
// exactly when the table gives its beginning. The ending is the same for each of them, so it is
// checked here and not in the table.
void TestCatalogue::recognisesSpecialCommandsExactly()
{
    QFETCH(QByteArray, command);
    QFETCH(CommandEffect, effect);
    QFETCH(QString, warningStart);
    QCOMPARE(commandEffect(command), effect);
    QCOMPARE(handedOverInterface(command).has_value(), effect == CommandEffect::HandsOver);
    const std::optional<QString> warning = interfaceResetWarning(command);
    QCOMPARE(warning.has_value(), !warningStart.isEmpty());
    if (warning) {
        QVERIFY2(warning->startsWith(warningStart), qPrintable(*warning));
        QVERIFY(warning->endsWith(QStringLiteral(
            " interface to V COM, disconnect and connect again, to continue configuring by this "
            "utility !")));
    }
}

void TestCatalogue::trimsBlanksOnly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("both sides") << QByteArray("  0001  ") << QByteArray("0001");
    QTest::newRow("inner blank kept") << QByteArray(" 00 01 ") << QByteArray("00 01");
    // A tab can be the very character a terminator command sets, so trimming it would change what
    // is sent.
    QTest::newRow("tab kept") << QByteArray("0212@\t ") << QByteArray("0212@\t");
    QTest::newRow("only blanks") << QByteArray("    ") << QByteArray("");
}

void TestCatalogue::trimsBlanksOnly()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, trimmed);
    QCOMPARE(trimBlanks(text), trimmed);
}

// The column "at" is the position of the first NUL counted from 1: in 30 30 00 34 30 31 it is 3.
void TestCatalogue::refusesCommandsHoldingNul_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("at"); // 0: sendable
    QTest::newRow("plain") << QByteArray("000401") << 0;
    QTest::newRow("control characters") << QByteArray("0213@\r\n\x02\x03") << 0;
    // The explicit length is needed because QByteArray would otherwise end the text at the NUL.
    // The literal is split so that the digits after \x00 do not join the escape.
    QTest::newRow("NUL inside") << QByteArray("00\x00" "401", 6) << 3;
    QTest::newRow("NUL at the end") << QByteArray("000401\x00", 7) << 7;
    // Digits saved as UTF-16 have a NUL after each character, so the first one is at character 2.
    QTest::newRow("saved as UTF-16") << QByteArray("0\x00" "0\x00" "0\x00" "1\x00", 8) << 2;
}

void TestCatalogue::refusesCommandsHoldingNul()
{
    QFETCH(QByteArray, command);
    QFETCH(int, at);
    const std::optional<QString> notice = unsendableCommandNotice(command);
    // With at equal to 0 there must be no notice at all; otherwise the notice has to name the
    // right position.
    QCOMPARE(notice.has_value(), at > 0);
    if (notice)
        QVERIFY2(notice->contains(QStringLiteral("NUL byte (00) at character %1,").arg(at)),
                 qPrintable(*notice));
}

// Each row gives the bytes at the start of the file, its full size, what must be returned, and
// whether a notice about the 16 MB limit must appear. There are two ways to stop early: after the
// last item allowed, which gives no notice, and at the byte limit with an item still open, which
// does.
void TestCatalogue::readsTheFileOnlyAsFarAsItsItems_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // holes after the bytes up to this size
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<bool>("noticed");

    const QByteArray full = items(MaxCatalogueItems);
    QTest::newRow("a small catalogue whole") << items(3) << qint64(items(3).size()) << items(3)
                                             << false;
    // The bytes handed back end with the last item allowed; the 500 items after it must not be
    // among them.
    QTest::newRow("items beyond the last read are not") << items(MaxCatalogueItems + 500)
        << qint64(items(MaxCatalogueItems + 500).size()) << full << false;
    // The shift is done in qint64 because 3 << 30 is 3221225472, too large for an int.
    QTest::newRow("3 GB after its items") << full << (qint64(3) << 30) << full << false;
    // Holes read as NULs: no delimiter, so one item that never ends.
    QTest::newRow("3 GB of holes") << QByteArray() << (qint64(3) << 30) << QByteArray() << true;
    // "Endless;" is followed by NULs past the limit and so never ends inside it. The half item is
    // dropped and the five complete ones are kept.
    QTest::newRow("items, then an item cut by the limit")
        << items(5) + "Endless;" << qint64(MaxCatalogueBytes + 100) << items(5) << true;
    // The last item is closed by the end of the file exactly at the limit, so nothing is left out
    // and no notice is due. One byte more would leave the item open.
    QTest::newRow("ends right at the limit")
        << items(2) + QByteArray(MaxCatalogueBytes - items(2).size(), 'x')
        << qint64(MaxCatalogueBytes) << items(2) + QByteArray(MaxCatalogueBytes - items(2).size(), 'x')
        << false;
}

void TestCatalogue::readsTheFileOnlyAsFarAsItsItems()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QByteArray, read);
    QFETCH(bool, noticed);
    const QString path = m_dir.filePath(QStringLiteral("varnoxcmd.txt"));
    QVERIFY(writeSparse(path, bytes, size));

    QElapsedTimer clock;
    clock.start();
    const CatalogueFile file = readCatalogueFile(path);
    qInfo("read in %lld ms", clock.elapsed());
    // Comparing the sizes first gives a readable failure; the contents can be megabytes long and
    // are only tested for equality.
    QCOMPARE(file.bytes.size(), read.size());
    QVERIFY(file.bytes == read);
    QCOMPARE(!file.notice.isEmpty(), noticed);
    if (noticed)
        QCOMPARE(file.notice, QStringLiteral("varnoxcmd.txt was read only as far as its first 16 MB; "
                                             "the settings after that are left out."));
    // Leaves no file with an apparent size of gigabytes behind for the next row.
    QVERIFY(QFile::remove(path));
}

void TestCatalogue::refusesWhatIsNoTextFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("notice"); // empty: no notice, nothing read
    QTest::newRow("missing") << "missing" << QString();
    QTest::newRow("named pipe") << "pipe"
                                << "varnoxcmd.txt was not read: it is a named pipe, not a file.";
    QTest::newRow("folder") << "folder" << "varnoxcmd.txt was not read: it is a folder, not a file.";
    // The path is a link to /dev/zero, so the refusal has to look at what a link leads to. Reading
    // that device would never reach an end.
    QTest::newRow("device") << "device" << "varnoxcmd.txt was not read: it is a device, not a file.";
    // The kernel lists /proc/kmsg as a regular file, so the file type alone does not tell it from
    // a text file.
    QTest::newRow("the kernel's messages")
        << "kmsg" << "varnoxcmd.txt was not read: it is one of the system's own files, not a text file.";
}

void TestCatalogue::refusesWhatIsNoTextFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, notice);
    // The path is named after the kind, so each row finds its place in the folder free. For
    // "missing" no branch below applies and nothing is created.
    const QString path = m_dir.filePath(kind);
    if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (kind == "folder")
        QVERIFY(QDir(m_dir.path()).mkdir(kind));
    else if (kind == "device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == "kmsg" && !QFile::exists(QStringLiteral("/proc/kmsg")))
        QSKIP("this system has no /proc/kmsg");
    else if (kind == "kmsg")
        QVERIFY(QFile::link(QStringLiteral("/proc/kmsg"), path));

    QElapsedTimer clock;
    clock.start();
    const CatalogueFile file = readCatalogueFile(path);
    // Nothing waits: a named pipe without a writer, /proc/kmsg without news.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(file.bytes.isEmpty());
    // The notices speak of varnoxcmd.txt although the path ends in the kind, so that name does not
    // come from the path.
    QCOMPARE(file.notice, notice);
}

// No application object is created, as none of these tests needs an event loop.
QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
