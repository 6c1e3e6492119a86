// The virtual scanner's settings model: what the program's command sequences do to a scanned code.
#include "ScannerModel.h"

#include <QTest>

using vscan::ScannerModel;
using vscan::ScanRequest;
using vscan::Symbology;

using Sends = QList<QByteArrayList>; // each send begins with a preamble

// Feeds command texts straight to the model, without wire frames or a port. The model is stateful:
// beginSend() stands for the preamble and ends an unfinished sequence, apply() takes one command,
// and scan() turns a code into the bytes to send according to the settings gathered so far.
class TestVscanModel : public QObject
{
    Q_OBJECT

private slots:
    void scanAfterSettings_data();
    void scanAfterSettings();
    void interfaceCommands_data();
    void interfaceCommands();
    void unfinishedCutLeavesTheCountAsItWas();
    void scanLine_data();
    void scanLine();
    void describeShowsEverySetting();
};

void TestVscanModel::scanAfterSettings_data()
{
    QTest::addColumn<Sends>("sends");
    QTest::addColumn<QByteArray>("scanLine");
    QTest::addColumn<QByteArray>("wire"); // empty: held back

    QTest::newRow("defaults send the code whole") << Sends{} << QByteArray("12345") << QByteArray("12345\r\n");
    // 02240 opens the prefix and the code strings that follow add one character each: a 1 and then
    // the character's number in three decimal digits, so 1065 is 65, "A".
    QTest::newRow("prefix A") << Sends{{"02240", "1065"}} << QByteArray("123") << QByteArray("A123\r\n");
    // The suffix goes between the code and the closing CR LF. 1127 is character 127, which uses
    // all three digits.
    QTest::newRow("suffix tab and DEL")
        << Sends{{"02241", "1009", "1127"}} << QByteArray("123") << QByteArray("123\t\x7f\r\n");
    // A second 02240 starts the prefix afresh instead of adding to it: "AB" is dropped and "C"
    // remains.
    QTest::newRow("a new prefix replaces the old")
        << Sends{{"02240", "1065", "1066"}, {"02240", "1067"}} << QByteArray("1") << QByteArray("C1\r\n");
    // 02340 takes two digit commands: 1049 and 1050 are the characters "1" and "2", a count of 12.
    // Fourteen letters less twelve leave "MN".
    QTest::newRow("cut 12 from the front")
        << Sends{{"02340", "1049", "1050"}} << QByteArray("ABCDEFGHIJKLMN") << QByteArray("MN\r\n");
    QTest::newRow("cut 05 from the back")
        << Sends{{"02341", "1048", "1053"}} << QByteArray("1234567") << QByteArray("12\r\n");
    // Ten from the front leave "ABC" and one from the back leaves "AB". Read units first, the
    // counts would be 01 and 10 and leave "12".
    QTest::newRow("counts 10 and 01 read tens first")
        << Sends{{"02340", "1049", "1048"}, {"02341", "1048", "1049"}}
        << QByteArray("0123456789ABC") << QByteArray("AB\r\n");
    // A count of 09 on a code of four characters stops at empty. The scan is still sent, as a bare
    // CR LF, which differs from a code that is held back.
    QTest::newRow("cut longer than the code leaves nothing")
        << Sends{{"02340", "1048", "1057"}} << QByteArray("1234") << QByteArray("\r\n");
    QTest::newRow("restore sends whole codes")
        << Sends{{"02340", "1048", "1050"}, {"02341", "1048", "1049"}, {"023400", "023300"}}
        << QByteArray("12345") << QByteArray("12345\r\n");
    // 023400 and 023300 work as a pair within one send. The new preamble between them breaks the
    // pair, so the cut of 02 stays and "12345" becomes "345".
    QTest::newRow("restore split over two sends does nothing")
        << Sends{{"02340", "1048", "1050"}, {"023400"}, {"023300"}} << QByteArray("12345")
        << QByteArray("345\r\n");
    QTest::newRow("code 39 minimum 5 holds back 4 digits")
        << Sends{{"003205"}} << QByteArray("code39:1234") << QByteArray();
    // An untagged line counts as Code 39, so the minimum of 5 applies, and a code of exactly the
    // minimum length passes.
    QTest::newRow("code 39 minimum 5 passes 5 digits")
        << Sends{{"003205"}} << QByteArray("1234A") << QByteArray("1234A\r\n");
    QTest::newRow("plessey minimum 12")
        << Sends{{"011912"}} << QByteArray("plessey:12345678901") << QByteArray();
    QTest::newRow("another symbology's minimum does not apply")
        << Sends{{"011912"}, {"009708"}} << QByteArray("code39:123") << QByteArray("123\r\n");
    // The six characters meet the minimum of 6 before four are cut off. Checked after the cut, the
    // remaining "EF" would be held back.
    QTest::newRow("minimum counts the code before the cut")
        << Sends{{"008206"}, {"02340", "1048", "1052"}} << QByteArray("code128:ABCDEF")
        << QByteArray("EF\r\n");
    // The order of the steps in one row: 98765 passes the minimum of 4, loses its last digit, and
    // then gets "[" (91) and "]" (93) around it.
    QTest::newRow("everything together")
        << Sends{{"014804"}, {"02341", "1048", "1049"}, {"02240", "1091"}, {"02241", "1093"}}
        << QByteArray("matrix25:98765") << QByteArray("[9876]\r\n");
    // Both earlier settings must be gone: the prefix "A" would show in the result, and a Code 39
    // minimum of 9 would hold back "12".
    QTest::newRow("defaults and keyboard resets the settings")
        << Sends{{"02240", "1065"}, {"003209"}, {"000B0"}} << QByteArray("12") << QByteArray("12\r\n");
    QTest::newRow("code string outside a sequence is ignored")
        << Sends{{"1065"}} << QByteArray("12") << QByteArray("12\r\n");
    // 1065 is a letter and not a digit, so it is passed over and the cut goes on waiting: the
    // digits 0 and 1 that follow still make 01.
    QTest::newRow("a non-digit in a cut is ignored")
        << Sends{{"02340", "1065", "1048", "1049"}} << QByteArray("123") << QByteArray("23\r\n");
    QTest::newRow("a new send ends the prefix")
        << Sends{{"02240", "1065"}, {"1066"}} << QByteArray("1") << QByteArray("A1\r\n");
    // Near misses: a command with a trailing blank, and a minimum length command without its two
    // digits. Neither may be taken as the command it resembles.
    QTest::newRow("unknown commands change nothing")
        << Sends{{"0212@\t", "000603 ", "0032"}} << QByteArray("1") << QByteArray("1\r\n");
}

void TestVscanModel::scanAfterSettings()
{
    QFETCH(Sends, sends);
    QFETCH(QByteArray, scanLine);
    QFETCH(QByteArray, wire);
    ScannerModel model;
    for (const QByteArrayList &send : sends) {
        // Must come before the commands of each send; without it a sequence opened by the previous
        // send would still be open.
        model.beginSend();
        for (const QByteArray &command : send)
            model.apply(command);
    }
    const ScannerModel::ScanResult result = model.scan(vscan::parseScanLine(scanLine));
    QCOMPARE(result.sent, !wire.isEmpty());
    QCOMPARE(result.bytes, wire);
    // A reason is given exactly when the code is held back.
    QCOMPARE(result.reason.isEmpty(), result.sent);
}

void TestVscanModel::interfaceCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("interface");
    // 000B0, 000602 and 000601 all lead away from the serial interface, while 000603 stays on it
    // with a restart. The model merely reports which it was; here nothing is removed or restarted.
    QTest::newRow("defaults and keyboard") << QByteArray("000B0") << int(ScannerModel::Interface::Leaves);
    QTest::newRow("keyboard") << QByteArray("000602") << int(ScannerModel::Interface::Leaves);
    QTest::newRow("rs232") << QByteArray("000601") << int(ScannerModel::Interface::Leaves);
    QTest::newRow("restart") << QByteArray("000603") << int(ScannerModel::Interface::Restarts);
    QTest::newRow("lower-case b is no command") << QByteArray("000b0") << int(ScannerModel::Interface::Unchanged);
    QTest::newRow("with a blank is no command") << QByteArray("000603 ") << int(ScannerModel::Interface::Unchanged);
}

void TestVscanModel::interfaceCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(int, interface);
    ScannerModel model;
    QCOMPARE(int(model.apply(command).interface), interface);
}

void TestVscanModel::unfinishedCutLeavesTheCountAsItWas()
{
    ScannerModel model;
    model.beginSend();
    // The digits 0 and 3 complete the count, so the 3 is in force before the second, unfinished
    // sequence starts.
    for (const char *command : {"02340", "1048", "1051"})
        model.apply(command);
    QCOMPARE(model.cutFront(), 3);

    model.beginSend();
    model.apply("02340");
    // The first digit alone changes nothing: had it been applied at once, the front cut would now
    // be 1 or 10.
    QVERIFY(!model.apply("1049").changed);
    // The next preamble is what ends the unfinished cut, so its outcome carries the note about the
    // missing digit.
    const ScannerModel::Outcome ended = model.beginSend();
    QCOMPARE(model.cutFront(), 3);
    QVERIFY2(ended.note.contains("only 1 of its 2 digit commands came"), qPrintable(ended.note));
}

void TestVscanModel::scanLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("untagged is code 39") << QByteArray("12345") << int(Symbology::Code39) << QByteArray("12345");
    QTest::newRow("tag") << QByteArray("itf25:1234") << int(Symbology::Itf25) << QByteArray("1234");
    QTest::newRow("list name") << QByteArray("MSI_plessey:77") << int(Symbology::MsiPlessey) << QByteArray("77");
    QTest::newRow("list name with blank") << QByteArray("Code 93:A") << int(Symbology::Code93) << QByteArray("A");
    // The tag is matched without regard to case and ends at the first colon; later colons belong
    // to the code.
    QTest::newRow("upper case tag") << QByteArray("CODE128:x:y") << int(Symbology::Code128) << QByteArray("x:y");
    // A colon does not make a tag by itself. If the part before it names no symbology, the whole
    // line is the code, colon included.
    QTest::newRow("unknown tag is part of the code")
        << QByteArray("http://a") << int(Symbology::Code39) << QByteArray("http://a");
    QTest::newRow("leading colon") << QByteArray(":12") << int(Symbology::Code39) << QByteArray(":12");
}

void TestVscanModel::scanLine()
{
    QFETCH(QByteArray, line);
    QFETCH(int, symbology);
    QFETCH(QByteArray, code);
    const ScanRequest request = vscan::parseScanLine(line);
    QCOMPARE(int(request.symbology), symbology);
    QCOMPARE(request.code, code);
}

void TestVscanModel::describeShowsEverySetting()
{
    ScannerModel model;
    model.beginSend();
    for (const char *command : {"02241", "1013", "1010"})
        model.apply(command);
    model.beginSend();
    // 0118 with the count 12 sets MSI_plessey. The last check expects Plessey still at 1, so a
    // mix-up of these two neighbours would show.
    model.apply("011812");
    const QStringList state = model.describe();
    QCOMPARE(state.size(), 4);
    QCOMPARE(state[0], "prefix: none");
    // These two bytes are the suffix that was set. The CR LF that closes each scan is not part of
    // the settings and is not listed.
    QCOMPARE(state[1], "suffix: \"<CR><LF>\" (0D 0A)");
    QCOMPARE(state[2], "cut: 0 from the front, 0 from the back");
    QVERIFY(state[3].contains("Code 39 1, Code128 1,"));
    QVERIFY(state[3].contains("MSI_plessey 12, Plessey 1"));
}

// The model needs no application object or event loop; its methods answer at once.
QTEST_APPLESS_MAIN(TestVscanModel)
#include "tst_vscan_model.moc"
