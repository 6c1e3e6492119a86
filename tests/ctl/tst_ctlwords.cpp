// The command line's words without a port: settings by name become the windows' commands, profiles
// are checked whole, and the command line is parsed per command.
#include "CommandParsers.h"
#include "ExitStatus.h"
#include "PortListing.h"
#include "Profile.h"
#include "ProfileFile.h"
#include "ProvisionReport.h"
#include "SettingCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Command places written as "02240 1090 - -": a dash is a place that only pauses.
QString placesText(const QList<std::optional<QByteArray>> &commands)
{
    // A command that is absent, rather than empty, becomes the dash. With it a row can state the
    // number and position of the pauses and not just the commands.
    QStringList places;
    for (const std::optional<QByteArray> &command : commands)
        places << (command ? QString::fromLatin1(*command) : QStringLiteral("-"));
    return places.join(u' ');
}

} // namespace

// Most tests here are tables: each _data function fills the rows for the test of the same name. A
// row gives the input and either the full result or a part of the refusal, so the wording of
// messages may change around that part.
class TestCtlWords : public QObject
{
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void profiles_data();
    void profiles();
    void profileFiles_data();
    void profileFiles();
    void invocations_data();
    void invocations();
    void provisionReports();
    void naturalOrder();
};

void TestCtlWords::settings_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("confirmed");
    // This column decides which half of settings() runs: with places the commands must match
    // exactly, without them the refusal is searched for its part.
    QTest::addColumn<QString>("places");  // empty: refused
    QTest::addColumn<QString>("refusal"); // a part of the reason
    QTest::addColumn<bool>("reopens");
    QTest::addColumn<bool>("handsOver");

    const QString none;
    // The prefix window's sequence: the payload, then one place per row, empty rows only pause.
    QTest::newRow("prefix Z-") << "prefix" << QStringList{"5A", "2D"} << false
                               << "02240 1090 1045 - - - -" << none << false << false;
    // A code becomes 1000 plus its value: 0D is 13, so 1013. One row is used and the other five
    // pause, which makes seven places with the leading 02241.
    QTest::newRow("suffix CR, lower case") << "suffix" << QStringList{"0d"} << false
                                           << "02241 1013 - - - - -" << none << false << false;
    // A single digit is a valid code, 9 giving 1009, and 7F is the highest, giving 1127. With all
    // six rows filled no pause is left.
    QTest::newRow("prefix one digit, DEL, six rows")
        << "prefix" << QStringList{"9", "7F", "41", "42", "43", "44"} << false
        << "02240 1009 1127 1065 1066 1067 1068" << none << false << false;
    // With the next row this marks the limits of a code: 01 to 7F are taken, 80 and 00 are not.
    QTest::newRow("prefix 80 refused") << "prefix" << QStringList{"41", "80"} << false << none << "'80'" << false << false;
    QTest::newRow("prefix 00 refused") << "prefix" << QStringList{"00"} << false << none << "'00'" << false << false;
    QTest::newRow("prefix not hex") << "prefix" << QStringList{"5G"} << false << none << "'5G'" << false << false;
    // 041 has the value of 41, which is allowed, but a code has two digits at most.
    QTest::newRow("prefix three digits") << "prefix" << QStringList{"041"} << false << none << "'041'" << false << false;
    // Seven is one more than the six rows. This row and the next pin both ends of the allowed
    // count, 1 to 6.
    QTest::newRow("prefix seven codes")
        << "prefix" << QStringList{"41", "41", "41", "41", "41", "41", "41"} << false << none << "not 7" << false << false;
    QTest::newRow("prefix no code") << "prefix" << QStringList{} << false << none << "not 0" << false << false;

    // The symbology gives the first four digits and the length the last two, padded with a zero:
    // 0032 and 05 make 003205.
    QTest::newRow("min-length code39 5") << "min-length" << QStringList{"code39", "5"} << false << "003205" << none << false << false;
    // The name as the windows show it works like the short word, and a leading zero in the number
    // does no harm.
    QTest::newRow("min-length window name") << "min-length" << QStringList{"Code 39", "05"} << false << "003205" << none << false << false;
    QTest::newRow("min-length Plessey 12") << "min-length" << QStringList{"PLESSEY", "12"} << false << "011912" << none << false << false;
    QTest::newRow("min-length ITF-25") << "min-length" << QStringList{"ITF-25", "6"} << false << "009706" << none << false << false;
    // 99 is the longest length that fits the two digits; 100 is refused below.
    QTest::newRow("min-length itf25") << "min-length" << QStringList{"itf25", "99"} << false << "009799" << none << false << false;
    QTest::newRow("min-length msi") << "min-length" << QStringList{"msi", "3"} << false << "011803" << none << false << false;
    // Both spellings must lead to the same command, 0118 with the length behind it.
    QTest::newRow("min-length MSI_plessey") << "min-length" << QStringList{"MSI_plessey", "3"} << false << "011803" << none << false << false;
    QTest::newRow("min-length code128") << "min-length" << QStringList{"Code128", "7"} << false << "008207" << none << false << false;
    QTest::newRow("min-length 0 refused") << "min-length" << QStringList{"code39", "0"} << false << none << "not '0'" << false << false;
    QTest::newRow("min-length 100 refused") << "min-length" << QStringList{"code39", "100"} << false << none << "not '100'" << false << false;
    // The whole word has to be a number; reading the leading 5 and dropping the rest would set a
    // length nobody asked for.
    QTest::newRow("min-length 5x refused") << "min-length" << QStringList{"code39", "5x"} << false << none << "not '5x'" << false << false;
    QTest::newRow("min-length unknown symbology") << "min-length" << QStringList{"qr", "5"} << false << none << "'qr' is not a symbology" << false << false;

    // The count goes out as the codes of its two digits: 12 is '1' and '2', 49 and 50, hence 1049
    // 1050.
    QTest::newRow("cut front 12") << "cut" << QStringList{"front", "12"} << false << "02340 1049 1050" << none << false << false;
    // A count below ten gets a leading zero digit: 5 is sent as '0' and '5', hence 1048 1053.
    QTest::newRow("cut back 5") << "cut" << QStringList{"back", "5"} << false << "02341 1048 1053" << none << false << false;
    QTest::newRow("cut BACK 10") << "cut" << QStringList{"BACK", "10"} << false << "02341 1049 1048" << none << false << false;
    QTest::newRow("cut sideways") << "cut" << QStringList{"sideways", "3"} << false << none << "'sideways'" << false << false;
    // Two zeros are still the number 0, and the refusal quotes the word as it was typed.
    QTest::newRow("cut 0") << "cut" << QStringList{"front", "00"} << false << none << "not '00'" << false << false;
    QTest::newRow("restore") << "restore" << QStringList{} << false << "023400 023300" << none << false << false;
    QTest::newRow("restore with argument") << "restore" << QStringList{"all"} << false << none << "no arguments" << false << false;

    // Blanks around a command are dropped. This command restarts the scanner's line, so the
    // setting must be marked as one after which the port reopens.
    QTest::newRow("send restart") << "send" << QStringList{" 000603 "} << false << "000603" << none << true << false;
    // The C++ literal holds a backslash and a letter, as a user types them. Both notations at the
    // end of these commands must turn into the real control bytes.
    QTest::newRow("send two") << "send" << QStringList{"0212@<TAB>", "0213@\\r\\n"} << false
                              << "0212@\t 0213@\r\n" << none << false << false;
    // With the x in front the same ending is left as it stands, and the text goes out character by
    // character.
    QTest::newRow("send notation inside a text") << "send" << QStringList{"x0212@<TAB>"} << false
                                                 << "x0212@<TAB>" << none << false << false;
    // Commands are bytes in Latin-1: E9 fits into one byte and passes, while 20AC in the next row
    // has none and is refused by its number.
    QTest::newRow("send Latin-1") << "send" << QStringList{QString(QChar(0xE9))} << false << QString(QChar(0xE9)) << none << false << false;
    QTest::newRow("send outside Latin-1") << "send" << QStringList{QString(QChar(0x20AC))} << false << none << "U+20AC" << false << false;
    QTest::newRow("send empty") << "send" << QStringList{"  "} << false << none << "empty" << false << false;
    QTest::newRow("send too long") << "send" << QStringList{QString(255, u'1')} << false << none << "255 characters" << false << false;
    QTest::newRow("send 000601 unconfirmed") << "send" << QStringList{"000601"} << false << none << "--yes" << false << false;
    // Every command of a send is checked for needing --yes, not just the first.
    QTest::newRow("send 000B0 unconfirmed, after another")
        << "send" << QStringList{"003205", "000B0"} << false << none << "DEFAULT and KW" << false << false;
    // Confirmed, the command passes and is marked as a hand-over. That is a different mark from
    // reopens, which stays false here.
    QTest::newRow("send 000602 confirmed") << "send" << QStringList{"000602"} << true << "000602" << none << false << true;
}

void TestCtlWords::settings()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    QFETCH(bool, confirmed);
    QFETCH(QString, places);
    QFETCH(QString, refusal);

    const SettingOrRefusal made = settingFromArguments(command, arguments, confirmed);
    // An empty column means the row expects a refusal, and then no setting may be returned beside
    // the reason.
    if (places.isEmpty()) {
        QVERIFY(!made.setting);
        QVERIFY2(made.refusal.contains(refusal), qPrintable(made.refusal));
        return;
    }
    QVERIFY2(made.setting, qPrintable(made.refusal));
    QCOMPARE(placesText(made.setting->commands), places);
    // QTEST compares with the column of the given name itself, which is why these two columns are
    // not fetched above.
    QTEST(made.setting->reopens, "reopens");
    QTEST(made.setting->handsOver, "handsOver");
}

void TestCtlWords::profiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("lines");   // the numbers of the lines with a setting
    QTest::addColumn<QStringList>("settings");
    // Zero stands for a profile that was accepted; line numbers start at 1.
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("comments, blanks, CR LF")
        << QByteArray("# shop scanners\r\n\r\nprefix 5A 2D\r\n  min-length code39 6   # six\r\n"
                      "\tsend 000603\r\n#end")
        << QList<int>{3, 4, 5} << QStringList{"prefix 5A 2D", "min-length code39 6", "send 000603"}
        << 0 << QString();
    // Quotes keep a name with a blank together as one word. The --yes confirms only its own line
    // and is not part of the setting's text.
    QTest::newRow("quoted word") << QByteArray("min-length \"Code 39\" 6\nsend --yes 000601\n")
                                 << QList<int>{1, 2}
                                 << QStringList{"min-length Code 39 6", "send 000601"} << 0 << QString();
    // The lines before and after the bad one are good, but none may be returned: a profile is
    // taken as a whole or not at all.
    QTest::newRow("bad line refuses all") << QByteArray("prefix 5A\nrestore\ncut sideways 3\nrestore\n")
                                          << QList<int>{} << QStringList{} << 3 << "'sideways'";
    QTest::newRow("not a setting") << QByteArray("\napply other.profile\n") << QList<int>{} << QStringList{}
                                   << 2 << "not a setting command";
    QTest::newRow("port in a line") << QByteArray("prefix --port ttyS0 41\n") << QList<int>{}
                                    << QStringList{} << 1 << "port";
    QTest::newRow("interface command unconfirmed") << QByteArray("restore\nsend 000601\n") << QList<int>{}
                                                   << QStringList{} << 2 << "--yes";
    QTest::newRow("a line after the hand-over")
        << QByteArray("send --yes 000B0\n# fine\nrestore\n") << QList<int>{} << QStringList{} << 3
        << "after line 1";
    QTest::newRow("open quote") << QByteArray("min-length \"Code 39 6\n") << QList<int>{}
                                << QStringList{} << 1 << "quote";
    QTest::newRow("not UTF-8") << QByteArray("restore\nsend \xff\xfe\n") << QList<int>{} << QStringList{}
                               << 2 << "UTF-8";
    // The length is given because the literal contains a NUL, where the constructor would
    // otherwise stop: 8 bytes for the first line and 9 for the second make 17.
    QTest::newRow("NUL byte") << QByteArray("restore\nsend 00\0\n", 17) << QList<int>{} << QStringList{}
                              << 2 << "a NUL byte (00): a profile is text";
    // Parsing accepts a profile without settings; it is readProfileFile that turns it down, as the
    // row "nothing set" shows.
    QTest::newRow("empty") << QByteArray("# nothing\n\n") << QList<int>{} << QStringList{} << 0 << QString();
}

void TestCtlWords::profiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, badLine);
    QFETCH(QString, refusal);

    const ProfileOrRefusal profile = parseProfile(text);
    QCOMPARE(profile.badLine, badLine);
    // Any line number but 0 is a refusal, and its lines must be empty so that a caller cannot send
    // the good part by mistake.
    if (badLine) {
        QVERIFY2(profile.refusal.contains(refusal), qPrintable(profile.refusal));
        QVERIFY(profile.lines.isEmpty());
        return;
    }
    QList<int> lines;
    QStringList settings;
    for (const ProfileLine &line : profile.lines) {
        lines << line.number;
        settings << line.setting.text;
    }
    QTEST(lines, "lines");
    QTEST(settings, "settings");
}

// The one reader of profile files: a setup sheet keeps a line that restarts or leaves the serial
// line halfway, as its codes are scanned one by one; varnoxctl, which sends each line as one send,
// refuses it.
void TestCtlWords::profileFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("oneSendPerLine");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("error"); // after the file's name; empty when good

    // One text for two rows that differ only in oneSendPerLine, so the flag alone decides between
    // taken and refused.
    const QByteArray restartHalfway("restore\nsend 000603 003205\n");
    QTest::newRow("sheet keeps a restart halfway") << restartHalfway << false << 0 << QString();
    // The expected error begins with a colon because the test puts the path in front: the user
    // reads the file, the line and then the reason.
    QTest::newRow("one send refuses it") << restartHalfway << true << 2
                                         << ":2: nothing may follow 000603 in one send: the scanner restarts its "
                                            "line after it; send what follows separately";
    QTest::newRow("one send refuses a hand-over halfway")
        << QByteArray("send --yes 000601 003205\n") << true << 1 << ":1: nothing may follow 000601 in one send: it "
                                                                  "takes the scanner off the serial line";
    // Only what comes after the restart is lost, so the restart may well end a send that holds
    // other commands.
    QTest::newRow("restart last is one send") << QByteArray("send 003205 000603\n") << true << 0 << QString();
    QTest::newRow("a bad line comes first") << QByteArray("send 000603 0014\ncut sideways 2\n") << true << 2
                                            << ":2: cut takes front or back, not 'sideways'";
    // The fault lies in the file as a whole, so there is an error without a line number and
    // badLine stays 0. A caller must look at the error, not at badLine, to know whether the
    // profile is good.
    QTest::newRow("nothing set") << QByteArray("# none\n") << true << 0 << ": the profile sets nothing";
}

void TestCtlWords::profileFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, oneSendPerLine);
    QFETCH(int, badLine);
    QFETCH(QString, error);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shop.profile"));
    QFile file(path);
    // The size is checked so that a short write is not mistaken for a parsing result. Closing the
    // file then puts the buffered bytes on disk before it is read.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();

    const ProfileFile profile = readProfileFile(path, ProfileReading{.oneSendPerLine = oneSendPerLine});
    QCOMPARE(profile.badLine, badLine);
    // Compared in full, path included, unlike the other tables, which look for a part only.
    QCOMPARE(profile.error, error.isEmpty() ? QString() : path + error);
    QCOMPARE(profile.badProfile, !error.isEmpty());
    // Lines and error exclude each other. The time of change is set in both cases, for a refused
    // file too.
    QCOMPARE(profile.lines.isEmpty(), !error.isEmpty());
    QVERIFY(profile.modified.isValid());
}

void TestCtlWords::invocations_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The statuses are those the program would exit with at once; -1 is no status but this table's
    // sign that parsing let the command go ahead.
    QTest::addColumn<int>("exitStatus"); // -1: runs
    QTest::addColumn<QString>("printed"); // a part of the help or the error

    QTest::newRow("nothing") << QStringList{} << ExitStatus::Usage << "a command is missing";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << ExitStatus::Usage << "'frobnicate' is not a command";
    QTest::newRow("program help") << QStringList{"--help"} << ExitStatus::Ok << "provision [--each] [--json] PROFILE";
    QTest::newRow("version") << QStringList{"--version"} << ExitStatus::Ok << "varnoxctl " VARNOX_VERSION "\n";
    QTest::newRow("help COMMAND") << QStringList{"help", "cut"} << ExitStatus::Ok
                                  << "Usage: varnoxctl cut [options] front|back N";
    QTest::newRow("help, no such command") << QStringList{"help", "frobnicate"} << ExitStatus::Usage
                                           << "'frobnicate' is not a command";
    QTest::newRow("help, two commands") << QStringList{"help", "cut", "send"} << ExitStatus::Usage << "one COMMAND at most";
    QTest::newRow("command help") << QStringList{"min-length", "--help"} << ExitStatus::Ok
                                  << "Usage: varnoxctl min-length [options] SYMBOLOGY N";
    // Help is answered before the options are checked; otherwise the missing --port would end this
    // with a usage error.
    QTest::newRow("help beats a missing port") << QStringList{"listen", "-h"} << ExitStatus::Ok << "--count <N>";
    QTest::newRow("prefix") << QStringList{"prefix", "--port", "ttyS0", "5A"} << -1 << QString();
    QTest::newRow("port missing") << QStringList{"prefix", "5A"} << ExitStatus::Usage << "--port NAME is missing";
    QTest::newRow("unknown option") << QStringList{"ports", "--colour"} << ExitStatus::Usage << "colour";
    // The setting is checked while the command line is parsed, so a refusal comes before the port
    // is opened.
    QTest::newRow("setting refused") << QStringList{"send", "--port", "ttyS0", "000601"} << ExitStatus::Usage << "--yes";
    QTest::newRow("setting confirmed") << QStringList{"send", "--yes", "--port", "ttyS0", "000601"} << -1 << QString();
    // Zero is refused like any other unusable number, not taken as "no limit".
    QTest::newRow("count 0") << QStringList{"listen", "--port", "ttyS0", "--count", "0"} << ExitStatus::Usage << "not '0'";
    QTest::newRow("apply without profile") << QStringList{"apply", "--port", "ttyS0"} << ExitStatus::Usage << "one PROFILE";
    // Runs without --port, which prefix, send, listen and apply require.
    QTest::newRow("provision") << QStringList{"provision", "--each", "shop.profile"} << -1 << QString();
    // The scanner's line restarts or goes once such a command is done: what follows would be lost.
    QTest::newRow("a command after the restart") << QStringList{"send", "--port", "ttyS0", "000603", "003205"}
                                                 << ExitStatus::Usage << "nothing may follow 000603";
    // The --yes allows the command itself but not what comes after it.
    QTest::newRow("a command after 000B0") << QStringList{"send", "--yes", "--port", "ttyS0", "000B0", "003205"}
                                           << ExitStatus::Usage << "nothing may follow 000B0";
    // A single dash is taken as the PROFILE word and not as an unknown option.
    QTest::newRow("provision --json") << QStringList{"provision", "--json", "-"} << -1 << QString();
}

void TestCtlWords::invocations()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitStatus);
    QFETCH(QString, printed);

    // The program's name is put in front, as the parser expects the list the way a process
    // receives it.
    const Invocation invocation = parseInvocation(QStringList{"varnoxctl"} + arguments);
    // An invocation that may run carries no status at all, which the fallback turns into the -1 of
    // the table.
    QCOMPARE(invocation.exitStatus.value_or(-1), exitStatus);
    if (exitStatus == ExitStatus::Ok) {
        QVERIFY2(invocation.output.contains(printed), qPrintable(invocation.output));
        QVERIFY(invocation.error.isEmpty());
    } else if (exitStatus > 0) {
        // Help goes to the output and refusals to the error, never to both, so a script reading
        // standard output gets no error text.
        QVERIFY2(invocation.error.contains(printed), qPrintable(invocation.error));
        QVERIFY(invocation.output.isEmpty());
    }
}

// The record a script keeps: one line per scanner, done or not, as text or JSON.
void TestCtlWords::provisionReports()
{
    ProvisionReport done;
    done.startedAt = QDateTime(QDate(2026, 12, 14), QTime(14, 3, 22));
    done.identity.name = QStringLiteral("ttyACM0");
    done.identity.vendorId = QStringLiteral("0483");
    done.identity.productId = QStringLiteral("5740");
    done.identity.serialNumber = QStringLiteral("0042");
    done.sent = QStringList{"prefix 5A 2D", "min-length code39 6"};
    // Shown as 2.01 s in the text, rounded to hundredths, but kept as 2.014 in the JSON below.
    done.elapsedMs = 2014;
    QCOMPARE(done.asText(), QByteArray("2026-12-14 14:03:22 ttyACM0 (0483:5740, serial 0042): "
                                       "prefix 5A 2D; min-length code39 6; 2.01 s; done"));

    // Starts as a copy, so time and duration stay the same. The identity is cleared, and with no
    // ids or serial number the parentheses vanish from the text.
    ProvisionReport cut = done;
    cut.identity = PortIdentity{};
    cut.identity.name = QStringLiteral("ttyV1");
    cut.sent = QStringList{"prefix 5A 2D"};
    cut.failedSetting = QStringLiteral("line 4: min-length code39 6");
    // The line break must come out as a blank, or the entry would take two lines and a script
    // reading line by line would miscount scanners.
    cut.reason = QStringLiteral("the port went away\nduring the send");
    QCOMPARE(cut.asText(), QByteArray("2026-12-14 14:03:22 ttyV1: prefix 5A 2D; 2.01 s; not done: "
                                      "line 4: min-length code39 6: the port went away during the send"));

    const QByteArray json = cut.asJson();
    QVERIFY2(!json.contains('\n'), json.constData());
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // keys() returns them sorted. All twelve must be there even for a port without ids, so that a
    // reader finds null, as for vid below, and not a missing key.
    QCOMPARE(object.keys(), (QStringList{"done", "failed", "manufacturer", "pid", "port", "product", "reason",
                                         "seconds", "sent", "serial", "time", "vid"}));
    QCOMPARE(object.value("port").toString(), QStringLiteral("ttyV1"));
    QVERIFY(object.value("vid").isNull());
    QCOMPARE(object.value("done").toBool(), false);
    QCOMPARE(object.value("failed").toString(), cut.failedSetting);
    QCOMPARE(object.value("sent").toArray(), QJsonArray{"prefix 5A 2D"});
    QCOMPARE(object.value("seconds").toDouble(), 2.014);
    // Only the start is compared, which leaves whatever follows the seconds open.
    QVERIFY(object.value("time").toString().startsWith(QStringLiteral("2026-12-14T14:03:22")));
    // The finished report has the same shape, with a null reason in place of a text.
    const QJsonObject doneObject = QJsonDocument::fromJson(done.asJson()).object();
    QCOMPARE(doneObject.value("done").toBool(), true);
    QVERIFY(doneObject.value("reason").isNull());
    QCOMPARE(doneObject.value("serial").toString(), QStringLiteral("0042"));
}

void TestCtlWords::naturalOrder()
{
    // Digits count as numbers, so ttyS2 comes before ttyS10. ttyS02 and ttyS2 have equal numbers,
    // and the comparison must still put one first: std::sort promises no order for names it finds
    // equal.
    QStringList names{"ttyUSB10", "ttyS10", "ttyACM0", "ttyS2", "ttyUSB9", "ttyS02", "rfcomm0", "ttyS1a", "ttyS1"};
    std::sort(names.begin(), names.end(), naturalLess);
    QCOMPARE(names, (QStringList{"rfcomm0", "ttyACM0", "ttyS1", "ttyS1a", "ttyS02", "ttyS2", "ttyS10", "ttyUSB9",
                                 "ttyUSB10"}));
}

QTEST_GUILESS_MAIN(TestCtlWords)
#include "tst_ctlwords.moc"
