/*
 * Pins the exact bytes sent to the decoder and the text rules that lead up to them. Typed text, a
 * symbology with a count, or a cut choice becomes command bytes, and BuildDecoderFrame wraps such
 * bytes in a frame that ends in a check byte. Most tests are tables of input and expected output,
 * with the rows in the function ending in _data. The class has no fields, so the tests share no
 * state and can run in any order.
 */
#include "CountEntryText.h"
#include "CutCommands.h"
#include "DecoderPacket.h"
#include "NothingHappens.h"
#include "PacketTrace.h"
#include "Symbologies.h"
#include "TypedCommand.h"
#include "VirtualPort.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <numeric>

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so the expected frames can be written with
    // blanks, in either letter case.
    return QByteArray::fromHex(text);
}

int byteSum(const QByteArray &bytes)
{
    // Where char is signed, 0x82 would count as -126; the cast makes it 130.
    return std::accumulate(bytes.begin(), bytes.end(), 0,
                           [](int sum, char byte) { return sum + quint8(byte); });
}

} // namespace

class TestDecoderPacket : public QObject
{
    Q_OBJECT

private slots:
    void preambleIsTheFixedPacket();
    void checksum_data();
    void checksum();
    void frames_data();
    void frames();
    void everyPacketSumsToAMultipleOf256();
    void frameLengths_data();
    void frameLengths();
    void textTooLongCannotBeFramed();

    void minLengthCommands_data();
    void minLengthCommands();
    void cutCommands_data();
    void cutCommands();

    void countEntryText_data();
    void countEntryText();
    void typedCommand_data();
    void typedCommand();
};

void TestDecoderPacket::preambleIsTheFixedPacket()
{
    // The first 15 bytes sum to 0x1A5, and 0x200 - 0x1A5 gives the last byte, 0x5B.
    QCOMPARE(decoderPreamble().toHex(' '), QByteArray("02 01 02 d0 07 08 aa 0a 0a 00 00 00 00 00 03 5b"));
}

void TestDecoderPacket::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("check");
    QTest::newRow("preamble without its check byte") << decoderPreamble().left(15) << 0x5B;
    QTest::newRow("one") << hex("01") << 0xFF;
    QTest::newRow("255") << hex("ff") << 0x01;
    // The check is what lifts the sum to the next multiple of 256. Here 0x80 + 0x80 is 0x100
    // already, so nothing is missing and the result is 0.
    QTest::newRow("sum 256 gives 0, not 256") << hex("80 80") << 0x00;
    QTest::newRow("sum 512") << hex("ff ff 02") << 0x00;
    QTest::newRow("nothing") << QByteArray() << 0x00;
}

void TestDecoderPacket::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, check);
    QCOMPARE(int(DecoderChecksum(bytes)), check);
}

void TestDecoderPacket::frames_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("frame");

    // The frame is 02 02, a length byte, 82, the text filled with zeros to ten bytes, 03 and the
    // check byte. The length byte is the text length plus one, here 6 + 1 = 07. The bytes before
    // the check sum to 0x1B9, and 0x200 - 0x1B9 = 0x47.
    QTest::newRow("000603") << QByteArray("000603")
                            << hex("02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 47");
    QTest::newRow("000B0") << QByteArray("000B0")
                           << hex("02 02 06 82 30 30 30 42 30 00 00 00 00 00 03 6F");
    QTest::newRow("0212@ tab") << QByteArray("0212@\t")
                               << hex("02 02 07 82 30 32 31 32 40 09 00 00 00 00 03 62");
    QTest::newRow("0213@ CR LF") << QByteArray("0213@\r\n")
                                 << hex("02 02 08 82 30 32 31 33 40 0D 0A 00 00 00 03 52");
    // An empty command is still a valid frame: length byte 01 and ten zeros. A field of blanks
    // relies on this, as typedCommand expects it to yield empty bytes without a refusal.
    QTest::newRow("empty") << QByteArray()
                           << hex("02 02 01 82 00 00 00 00 00 00 00 00 00 00 03 76");
    QTest::newRow("min length Code 39 5") << QByteArray("003205")
                                          << hex("02 02 07 82 30 30 33 32 30 35 00 00 00 00 03 46");
    QTest::newRow("cut back select") << QByteArray("02341")
                                     << hex("02 02 06 82 30 32 33 34 31 00 00 00 00 00 03 77");
    QTest::newRow("cut digit 0") << QByteArray("1048")
                                 << hex("02 02 05 82 31 30 34 38 00 00 00 00 00 00 03 A5");
    QTest::newRow("cut digit 5") << QByteArray("1053")
                                 << hex("02 02 05 82 31 30 35 33 00 00 00 00 00 00 03 A9");
    QTest::newRow("restore first") << QByteArray("023400")
                                   << hex("02 02 07 82 30 32 33 34 30 30 00 00 00 00 03 47");
    QTest::newRow("restore second") << QByteArray("023300")
                                    << hex("02 02 07 82 30 32 33 33 30 30 00 00 00 00 03 48");
    // 02+02+02+82+75+03 = 0x100: the check byte 0 keeps the frame's sum a multiple of 256.
    QTest::newRow("byte sum a multiple of 256") << QByteArray("u")
                                                << hex("02 02 02 82 75 00 00 00 00 00 00 00 00 00 03 00");
    // A detour through UTF-8 would make two bytes of each code and turn the length byte 03 into
    // 05.
    QTest::newRow("high codes stay single bytes") << QByteArray("\xff\x80")
                                                  << hex("02 02 03 82 ff 80 00 00 00 00 00 00 00 00 03 f5");
}

void TestDecoderPacket::frames()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, frame);
    QCOMPARE(BuildDecoderFrame(command).value_or("not framed").toHex(' '), frame.toHex(' '));
}

void TestDecoderPacket::everyPacketSumsToAMultipleOf256()
{
    QCOMPARE(byteSum(decoderPreamble()) % 256, 0);
    // Every length, with texts whose sums run through all residues.
    for (int length = 0; length <= MaxDecoderCommandLength; ++length) {
        // Seed 117 at length 1 is the single byte 0x75, the case whose check byte is 0. The step
        // of 37 is odd, so the byte values run through all 256 before one repeats.
        for (int seed : {0, 1, 117, 200, 255}) {
            QByteArray text;
            for (int i = 0; i < length; ++i)
                text.append(char((seed + i * 37) & 0xFF));
            const QByteArray frame = BuildDecoderFrame(text).value();
            QVERIFY2(byteSum(frame) % 256 == 0, frame.toHex(' ').constData());
        }
    }
}

void TestDecoderPacket::frameLengths_data()
{
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("frameLength");
    QTest::addColumn<int>("zeroPadding");
    // Six bytes surround the text, so a frame has length + 6 bytes but at least 16: 9 + 6 = 15
    // needs one zero, 10 + 6 = 16 needs none, and 11 + 6 = 17 simply grows.
    QTest::newRow("9 bytes") << 9 << 16 << 1;
    QTest::newRow("10 bytes: no padding, still 16") << 10 << 16 << 0;
    QTest::newRow("11 bytes: 17, no padding") << 11 << 17 << 0;
    // The length byte is then 255, the largest value a byte holds.
    QTest::newRow("254 bytes: the longest") << 254 << 260 << 0;
}

void TestDecoderPacket::frameLengths()
{
    QFETCH(int, textLength);
    QFETCH(int, frameLength);
    QFETCH(int, zeroPadding);
    const QByteArray text(textLength, 'A');
    const QByteArray frame = BuildDecoderFrame(text).value();
    QCOMPARE(frame.size(), frameLength);
    QCOMPARE(int(quint8(frame[2])), textLength + 1);
    QCOMPARE(frame.mid(4, textLength), text);
    QCOMPARE(frame.mid(4 + textLength, zeroPadding), QByteArray(zeroPadding, '\0'));
    // The 03 stays next to last at any length, directly before the check byte.
    QCOMPARE(frame[frameLength - 2], '\x03');
}

void TestDecoderPacket::textTooLongCannotBeFramed()
{
    // 255 bytes would need a length byte of 256, which would wrap to 0, so the result is an empty
    // optional instead of a frame.
    QVERIFY(!BuildDecoderFrame(QByteArray(255, 'A')));
    QVERIFY(!BuildDecoderFrame(QByteArray(1000, 'A')));
}

void TestDecoderPacket::minLengthCommands_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("command");
    // A command is the symbology's four digits followed by the two-digit count: 0032 and 05 give
    // 003205. The position column also fixes the order of the table, so moving an entry fails its
    // row.
    QTest::newRow("Code 39 5") << 0 << "Code 39" << QByteArray("05") << QByteArray("003205");
    QTest::newRow("Code128") << 1 << "Code128" << QByteArray("10") << QByteArray("008210");
    QTest::newRow("Code 93") << 2 << "Code 93" << QByteArray("07") << QByteArray("006707");
    QTest::newRow("Codabar") << 3 << "Codabar" << QByteArray("99") << QByteArray("008799");
    QTest::newRow("ITF-25") << 4 << "ITF-25" << QByteArray("06") << QByteArray("009706");
    QTest::newRow("Industrial-25") << 5 << "Industrial-25" << QByteArray("01") << QByteArray("010701");
    QTest::newRow("Matrix-25") << 6 << "Matrix-25" << QByteArray("04") << QByteArray("014804");
    QTest::newRow("Standard-25") << 7 << "Standard-25" << QByteArray("08") << QByteArray("018908");
    QTest::newRow("MSI_plessey") << 8 << "MSI_plessey" << QByteArray("20") << QByteArray("011820");
    QTest::newRow("Plessey 12") << 9 << "Plessey" << QByteArray("12") << QByteArray("011912");
}

void TestDecoderPacket::minLengthCommands()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, command);
    QCOMPARE(int(SymbologyCodeTable.size()), 10);
    const Symbology &symbology = SymbologyCodeTable.at(position);
    QCOMPARE(QString::fromLatin1(symbology.name), name);
    QCOMPARE(minLengthCommand(symbology, count), command);
    // Six command bytes plus the six around them make 12, which padding brings up to 16.
    QCOMPARE(BuildDecoderFrame(command).value().size(), 16);
}

void TestDecoderPacket::cutCommands_data()
{
    QTest::addColumn<bool>("front");
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QList<QByteArray>>("commands");
    // The first command picks the end, 02340 for front and 02341 for back. Then comes one command
    // per digit, tens first, numbered 1048 plus the digit: 12 gives 1049 and 1050.
    QTest::newRow("front 12") << true << QByteArray("12")
                              << QList<QByteArray>{"02340", "1049", "1050"};
    // A zero digit is sent as 1048 and not left out, so a count always takes two digit commands.
    QTest::newRow("front 10") << true << QByteArray("10")
                              << QList<QByteArray>{"02340", "1049", "1048"};
    QTest::newRow("front 01") << true << QByteArray("01")
                              << QList<QByteArray>{"02340", "1048", "1049"};
    QTest::newRow("back 05") << false << QByteArray("05")
                             << QList<QByteArray>{"02341", "1048", "1053"};
    QTest::newRow("back 99") << false << QByteArray("99")
                             << QList<QByteArray>{"02341", "1057", "1057"};
}

void TestDecoderPacket::cutCommands()
{
    QFETCH(bool, front);
    QFETCH(QByteArray, count);
    QFETCH(QList<QByteArray>, commands);
    // The leading :: is needed because this test method has the same name and would hide the free
    // function. The extra parentheses on the next line keep the commas in the braces from
    // splitting the macro's arguments.
    QCOMPARE(::cutCommands(front ? CutEnd::Front : CutEnd::Back, count), commands);
    QCOMPARE(restoreCommands(), (QList<QByteArray>{"023400", "023300"}));
}

void TestDecoderPacket::countEntryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("twoDigits");
    // An empty entry is allowed, so that a field can be cleared while typing, and counts as 0.
    // Padding adds a single zero to text shorter than two characters, which leaves "0" here and
    // not "00".
    QTest::newRow("empty") << "" << true << 0 << "0";
    QTest::newRow("0") << "0" << true << 0 << "00";
    QTest::newRow("00") << "00" << true << 0 << "00";
    QTest::newRow("7") << "7" << true << 7 << "07";
    QTest::newRow("07") << "07" << true << 7 << "07";
    QTest::newRow("12 unchanged") << "12" << true << 12 << "12";
    QTest::newRow("99") << "99" << true << 99 << "99";
    QTest::newRow("three digits") << "123" << false << 123 << "123";
    QTest::newRow("letter") << "a" << false << 0 << "0a";
    // The value comes from the leading digits, also for text that is not allowed: "5a" gives 5,
    // while " 5" gives 0 because it starts with a blank.
    QTest::newRow("digit then letter") << "5a" << false << 5 << "5a";
    QTest::newRow("blank") << " 5" << false << 0 << " 5";
    QTest::newRow("minus") << "-5" << false << 0 << "-5";
    QTest::newRow("carriage return") << "\r" << false << 0 << "0\r";
    QTest::newRow("backspace character") << "\b" << false << 0 << "0\b";
    // Unicode classes this character as a decimal digit, so a check with QChar::isDigit would let
    // it through; it is the ASCII digits that count.
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0665)) << false << 0
                                        << QStringLiteral("0") + QChar(0x0665);
}

void TestDecoderPacket::countEntryText()
{
    QFETCH(QString, text);
    QFETCH(bool, allowed);
    QFETCH(int, value);
    QFETCH(QString, twoDigits);
    QCOMPARE(isCountEntryText(text), allowed);
    QCOMPARE(countEntryValue(text), value);
    QCOMPARE(twoDigitText(text), twoDigits);
}

void TestDecoderPacket::typedCommand_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // a part of the notice; empty: sent

    QTest::newRow("blanks around") << "  000603 " << QByteArray("000603") << "";
    // Blanks alone are accepted while an empty field is refused, so emptiness has to be judged
    // before the blanks are removed.
    QTest::newRow("only blanks: the empty command") << "   " << QByteArray() << "";
    QTest::newRow("empty field") << "" << QByteArray() << "Set a correct value for Min Length";
    // Only blanks may be stripped from the ends. QString::trimmed would also take the tab, which
    // is part of the command.
    QTest::newRow("tab at the end is kept") << "0212@\t" << QByteArray("0212@\t") << "";
    QTest::newRow("notation sent as typed") << "0212@<TAB>" << QByteArray("0212@<TAB>") << "";
    QTest::newRow("inner blanks kept") << " 00 06 " << QByteArray("00 06") << "";
    // Characters up to U+00FF become one Latin-1 byte each, so the two UTF-8 bytes written here
    // arrive as E9.
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("0212\xc3\xa9") << QByteArray("0212\xe9")
                                    << "";
    QTest::newRow("euro sign") << QString::fromUtf8("0212\xe2\x82\xac") << QByteArray()
                               << QString::fromUtf8("\"\xe2\x82\xac\" (U+20AC)");
    // This character takes two UTF-16 units, and the notice must show it as one character with its
    // full code point, not as two halves. The x before it can be sent and is not what the notice
    // names.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("x\xf0\x9d\x84\x9e") << QByteArray()
                                             << QString::fromUtf8("\"\xf0\x9d\x84\x9e\" (U+1D11E)");
}

void TestDecoderPacket::typedCommand()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const TypedCommand command = commandFromTypedText(typed);
    QCOMPARE(command.isRefused(), !refusal.isEmpty());
    // Matching a part leaves the rest of the notice free to change. Refused rows also expect empty
    // bytes, so a refusal never carries a half-converted command.
    QVERIFY2(command.refusal.contains(refusal), qPrintable(command.refusal));
    QCOMPARE(command.bytes, bytes);
}

QTEST_MAIN(TestDecoderPacket)
#include "tst_decoderpacket.moc"
