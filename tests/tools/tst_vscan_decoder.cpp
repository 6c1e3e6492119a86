// The virtual scanner's wire decoder on byte streams: every worked frame, split and joined, and
// every kind of malformed packet, each followed by a good frame the decoder must still find.
#include "ByteText.h"
#include "WireDecoder.h"

#include <QTest>

using vscan::Packet;
using vscan::WireDecoder;

namespace {

// Sixteen bytes, of which the last is the check byte: the fifteen before it add up to 1A5 hex, and
// A5 + 5B = 100 hex, so the whole packet sums to 0 modulo 256.
const QByteArray Preamble = QByteArray::fromHex("020102D00708AA0A0A0000000000035B");
// The length byte 07 counts the code byte 82 and the six text bytes "000603". The text is padded
// with 00 up to byte 13, byte 14 is the end byte 03, and 47 brings the sum 1B9 hex up to a
// multiple of 256.
const QByteArray Restart = QByteArray::fromHex("02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 47");

// QByteArray::fromHex skips characters that are not hex digits, so the tables below can space the
// bytes out for reading.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Turns the packets into one short word each, so a single QCOMPARE checks how many packets came,
// in what order and of which kind. Commands carry their text in readable form; a malformed packet
// gives just "malformed", and its faults are checked separately by the tests.
QStringList kinds(const QList<Packet> &packets)
{
    QStringList names;
    for (const Packet &packet : packets) {
        switch (packet.kind) {
        case Packet::Kind::Preamble: names << "preamble"; break;
        case Packet::Kind::Command: names << "command " + vscan::readableBytes(packet.text); break;
        case Packet::Kind::Malformed: names << "malformed"; break;
        }
    }
    return names;
}

} // namespace

// Qt Test calls the private slots as tests. One with a matching _data slot runs once per row of
// that table, and QFETCH reads the row's columns by name. The tests pass the time of each read to
// the decoder as an argument in milliseconds, so gaps and pauses are exact and nothing has to
// sleep.
class TestVscanDecoder : public QObject
{
    Q_OBJECT

private slots:
    void readableText_data();
    void readableText();

    void checkByte_data();
    void checkByte();

    void workedFrames_data();
    void workedFrames();
    // Shares the table of the whole-frame test, so a row added there is also tested split at each
    // position.
    void workedFramesSplitAnywhere_data() { workedFrames_data(); }
    void workedFramesSplitAnywhere();
    void workedFramesJoinedInOneRead();

    void malformed_data();
    void malformed();

    void gapIsJudgedAgainstTheReadingJitter_data();
    void gapIsJudgedAgainstTheReadingJitter();
    void pauseInsidePacketCutsItShort();
    void expireWaitsForThePause();
};

void TestVscanDecoder::readableText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("000603") << "000603";
    QTest::newRow("tab") << QByteArray("0212@\t") << "0212@<TAB>";
    QTest::newRow("cr lf") << QByteArray("0213@\r\n") << "0213@<CR><LF>";
    QTest::newRow("stx etx") << QByteArray("\x02x\x03") << "<STX>x<ETX>";
    // The length 3 is given because the bytes begin with 00: without it QByteArray would stop at
    // that zero and be empty. A byte above 7F is shown by its hex value, not as a Latin-1 letter.
    QTest::newRow("nul del high") << QByteArray("\x00\x7f\xe9", 3) << "<NUL><DEL><xE9>";
    // Readable text is not reversible: five typed characters "<TAB>" look the same as one tab
    // byte. That is why the decoder tests also compare the raw text and bytes.
    QTest::newRow("literal notation stays") << QByteArray("<TAB>") << "<TAB>";
}

void TestVscanDecoder::readableText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(vscan::readableBytes(bytes), text);
}

void TestVscanDecoder::checkByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("check");
    // The check covers the packet up to and including the end byte 03, hence the first 15 of its
    // 16 bytes.
    QTest::newRow("preamble") << Preamble.left(15) << 0x5B;
    // 02 + 02 + 02 + 82 + 75 + 03 is exactly 100 hex. The check is 256 minus the sum modulo 256,
    // which would be 256 here and has to wrap to 0.
    QTest::newRow("sum a multiple of 256") << hex("0202028275000000000000000000 03") << 0;
    QTest::newRow("sum 255") << hex("FF") << 1;
    QTest::newRow("sum 1") << hex("01") << 255;
}

void TestVscanDecoder::checkByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, check);
    QCOMPARE(int(WireDecoder::checkByte(bytes)), check);
}

// The frames worked out for the program's decoder windows, byte for byte.
void TestVscanDecoder::workedFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("text");
    // The text is passed apart from the frame rather than cut out of it, so the expected value
    // does not depend on the length byte under test.
    const auto row = [](const char *name, const char *frame, const QByteArray &text) {
        QTest::newRow(name) << hex(frame) << text;
    };
    row("interface restart", "02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 47", "000603");
    row("defaults and keyboard", "02 02 06 82 30 30 30 42 30 00 00 00 00 00 03 6F", "000B0");
    row("tab terminator", "02 02 07 82 30 32 31 32 40 09 00 00 00 00 03 62", "0212@\t");
    row("cr lf terminator", "02 02 08 82 30 32 31 33 40 0D 0A 00 00 00 03 52", "0213@\r\n");
    // An empty text still has length 01, for the code byte 82 alone, and ten padding bytes. Length
    // 00 is malformed, as the table of malformed packets shows.
    row("empty text", "02 02 01 82 00 00 00 00 00 00 00 00 00 00 03 76", "");
    row("code 39 minimum 5", "02 02 07 82 30 30 33 32 30 35 00 00 00 00 03 46", "003205");
    row("cut from back", "02 02 06 82 30 32 33 34 31 00 00 00 00 00 03 77", "02341");
    row("digit 0", "02 02 05 82 31 30 34 38 00 00 00 00 00 00 03 A5", "1048");
    row("digit 5", "02 02 05 82 31 30 35 33 00 00 00 00 00 00 03 A9", "1053");
    row("restore first", "02 02 07 82 30 32 33 34 30 30 00 00 00 00 03 47", "023400");
    row("restore second", "02 02 07 82 30 32 33 33 30 30 00 00 00 00 03 48", "023300");
    row("prefix", "02 02 06 82 30 32 32 34 30 00 00 00 00 00 03 79", "02240");
    row("suffix", "02 02 06 82 30 32 32 34 31 00 00 00 00 00 03 78", "02241");
    row("letter A", "02 02 05 82 31 30 36 35 00 00 00 00 00 00 03 A6", "1065");
    row("carriage return", "02 02 05 82 31 30 31 33 00 00 00 00 00 00 03 AD", "1013");
    // A check byte of 00 must be accepted as a real value, not taken for padding or a missing
    // byte.
    row("check byte 0", "02 02 02 82 75 00 00 00 00 00 00 00 00 00 03 00", "u");
    // A 02 inside the text must not be mistaken for the start of a new packet; the length byte
    // decides how far the text goes.
    row("stx inside the text", "02 02 07 82 30 32 31 37 40 02 00 00 00 00 03 64", "0217@\x02");
    // Ten text bytes fill the 16-byte frame exactly: 4 before the text, 10 of text, 2 after it.
    // The length byte is 0B, which is 11.
    row("ten bytes, no padding", "02 02 0B 82 30 31 32 33 34 35 36 37 38 39 03 5F", "0123456789");
    // From eleven text bytes on there is no padding and the frame grows: 4 + 11 + 2 = 17 bytes. A
    // decoder that assumed 16 bytes would take the last text byte for the end byte.
    row("eleven bytes, 17-byte frame", "02 02 0C 82 30 31 32 33 34 35 36 37 38 39 30 03 2E",
        "01234567890");
}

void TestVscanDecoder::workedFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, text);
    WireDecoder decoder;
    // The first packet has no predecessor, which is reported as a gap of -1. The frame's gap is
    // 1200 - 1000 = 200 ms, the shortest that raises no fault.
    QList<Packet> packets = decoder.feed(Preamble, 1000);
    packets += decoder.feed(frame, 1200);
    QCOMPARE(kinds(packets), QStringList({"preamble", "command " + vscan::readableBytes(text)}));
    QCOMPARE(packets[0].gapMs, -1.0);
    QCOMPARE(packets[1].text, text);
    QCOMPARE(packets[1].bytes, frame);
    QCOMPARE(packets[1].gapMs, 200.0);
    QVERIFY2(packets[1].faults.isEmpty(), qPrintable(packets[1].faults.join("; ")));
    // Nothing may be left over: a byte still waiting here would be joined to the next read.
    QVERIFY(!decoder.hasPartialPacket());
}

void TestVscanDecoder::workedFramesSplitAnywhere()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, text);
    // Each cut leaves at least one byte on both sides. The preamble is split as well, at a place
    // that moves with the cut: cut 1 splits it after 2 bytes, and cut 15 gives the whole preamble
    // followed by an empty read, which must do no harm.
    for (int cut = 1; cut < frame.size(); ++cut) {
        WireDecoder decoder;
        QList<Packet> packets = decoder.feed(Preamble.left(cut % 16 + 1), 0);
        packets += decoder.feed(Preamble.mid(cut % 16 + 1), 5);
        // No packet may come out before its last byte. For the 17-byte frame this includes the cut
        // after 16 bytes, where a shorter frame would be complete.
        QVERIFY2(decoder.feed(frame.left(cut), 300).isEmpty(), qPrintable(QString::number(cut)));
        packets += decoder.feed(frame.mid(cut), 310);
        QCOMPARE(kinds(packets), QStringList({"preamble", "command " + vscan::readableBytes(text)}));
        // A packet keeps the stamp of the read that brought its first byte and that of the read
        // that brought its last, 300 and 310 here. The gap before it and the gap after it are
        // measured from these two.
        QCOMPARE(packets[1].startMs, 300.0);
        QCOMPARE(packets[1].endMs, 310.0);
        QVERIFY(packets[1].faults.isEmpty());
    }
    // One byte per read.
    WireDecoder decoder;
    QList<Packet> packets = decoder.feed(Preamble, 0);
    // The bytes are 1 ms apart, far below the pause that would cut a packet short.
    for (int i = 0; i < frame.size(); ++i)
        packets += decoder.feed(frame.mid(i, 1), 300 + i);
    QCOMPARE(kinds(packets), QStringList({"preamble", "command " + vscan::readableBytes(text)}));
}

void TestVscanDecoder::workedFramesJoinedInOneRead()
{
    // One read holds seven packets with no pause between them, so the decoder has to find each
    // border from the length byte. The 17-byte frame stands in the middle: counted as 16 bytes it
    // would shift the packets after it.
    QByteArray stream = Preamble;
    QStringList expected {"preamble"};
    const QList<QPair<const char *, QByteArray>> frames {
        {"02 02 06 82 30 32 32 34 30 00 00 00 00 00 03 79", "02240"},
        {"02 02 05 82 31 30 36 35 00 00 00 00 00 00 03 A6", "1065"},
        {"02 02 0C 82 30 31 32 33 34 35 36 37 38 39 30 03 2E", "01234567890"},
        {"02 02 07 82 30 32 31 37 40 02 00 00 00 00 03 64", "0217@\x02"},
        {"02 02 01 82 00 00 00 00 00 00 00 00 00 00 03 76", ""},
    };
    for (const auto &[frame, text] : frames) {
        stream += hex(frame);
        expected << "command " + vscan::readableBytes(text);
    }
    stream += Preamble;
    expected << "preamble";

    WireDecoder decoder;
    const QList<Packet> packets = decoder.feed(stream, 500);
    QCOMPARE(kinds(packets), expected);
    // Joined frames follow their predecessors at once: each one breaks the 200 ms rule.
    for (const Packet &packet : packets) {
        if (packet.kind == Packet::Kind::Command) {
            QCOMPARE(packet.faults.size(), 1);
            QVERIFY(packet.faults[0].startsWith("gap: the frame came 0.0 ms"));
        }
    }
}

// Each malformed unit comes 200 ms after a preamble and is followed, 200 ms later, by a good frame:
// the unit is reported with the check that failed and its bytes, and decoding goes on.
void TestVscanDecoder::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault");
    const auto row = [](const char *name, const char *bytes, const char *fault) {
        QTest::newRow(name) << hex(bytes) << QString::fromLatin1(fault);
    };
    // Byte numbers in the messages count from zero: byte 0 is the 02, byte 3 the command code and
    // byte 14 the end byte of a 16-byte frame.
    row("header", "02 05 82 30 30 00 03", "header is 02 05, expected 02 01 (preamble) or 02 02");
    row("stray bytes", "41 42 0D 0A", "stray bytes: 4 byte(s) outside any packet");
    row("length byte 00", "02 02 00 82 00 00 00 00 00 00 00 00 00 00 03 77", "length byte is 00");
    row("command code", "02 02 07 83 30 30 30 36 30 33 00 00 00 00 03 46",
        "command code (byte 3) is 83, expected 82");
    // Length 05 gives four text bytes, bytes 4 to 7, so byte 8 should be padding but holds the
    // fifth character. The check byte 49 is right for these bytes, which leaves the padding as the
    // thing that is wrong.
    row("padding", "02 02 05 82 30 30 30 36 30 33 00 00 00 00 03 49",
        "padding byte 8 is 30, expected 00 (the length byte 05 may be too small)");
    // Length 09 gives eight text bytes, of which the last two are the 00 bytes after "000603".
    // Here too the check byte fits the bytes.
    row("text ends in zero", "02 02 09 82 30 30 30 36 30 33 00 00 00 00 03 45",
        "the text ends in a 00 byte (the length byte 09 may be too large)");
    row("end byte", "02 02 07 82 30 30 30 36 30 33 00 00 00 00 04 46",
        "end byte (byte 14) is 04, expected 03");
    // With eleven text bytes the end byte has moved to 4 + 11 = 15. The 2E was worked out for an
    // end byte of 03, so the sum is off as well; the test looks for its message among the faults
    // joined together.
    row("end byte of a long frame", "02 02 0C 82 30 31 32 33 34 35 36 37 38 39 30 00 2E",
        "end byte (byte 15) is 00, expected 03");
    row("check byte", "02 02 07 82 30 30 30 36 30 33 00 00 00 00 03 48", "check byte is 48, expected 47");
    row("frame cut short", "02 02 07 82 30 30 30",
        "frame incomplete: 7 of the 16 bytes its length byte 07 gives");
    row("lone 02", "02", "incomplete: a lone 02");
    row("preamble byte", "02 01 02 D0 07 08 AA 0A 0B 00 00 00 00 00 03 5B",
        "preamble byte 8 is 0B, expected 0A");
    row("preamble cut short", "02 01 02 D0 07 08", "preamble incomplete: 6 of 16 bytes");
}

void TestVscanDecoder::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    // The time stamps 0, 200 and 400 keep the gaps at the permitted minimum, so the good frame at
    // the end has no reason for a fault of its own. The late expire() would bring out anything
    // still waiting as an extra packet and fail the comparison of kinds.
    WireDecoder decoder;
    QList<Packet> packets = decoder.feed(Preamble, 0);
    packets += decoder.feed(bytes, 200);
    packets += decoder.feed(Restart, 400);
    packets += decoder.expire(10000);
    QCOMPARE(kinds(packets), QStringList({"preamble", "malformed", "command 000603"}));
    const Packet &bad = packets[1];
    QCOMPARE(bad.bytes, bytes);
    QVERIFY2(bad.faults.join("; ").contains(fault), qPrintable(bad.faults.join("; ")));
    // The gap of the good frame counts from the malformed bytes at 200, not from the preamble at
    // 0, which would give 400: malformed bytes also count as the packet before.
    QCOMPARE(packets[2].gapMs, 200.0);
    QVERIFY(packets[2].faults.isEmpty());
}

// The gap runs from the last byte of the packet before to the first byte of the frame, or of the
// next send's preamble, on stamps with fractions of a millisecond. Short of 200 ms by no more than
// the reading jitter is a note; shorter is a fault.
void TestVscanDecoder::gapIsJudgedAgainstTheReadingJitter_data()
{
    QTest::addColumn<bool>("preamble"); // the next send's preamble comes, not a frame
    QTest::addColumn<double>("frameAt"); // the preamble's last byte came at 1010.0
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("note");
    QTest::newRow("200 ms") << false << 1210.0 << "" << "";
    QTest::newRow("a quarter beyond") << false << 1210.25 << "" << "";
    // 1209.6 - 1010.0 = 199.6. Stamps cut to whole milliseconds would lose the difference this row
    // is about.
    QTest::newRow("just short") << false << 1209.6 << "" << "gap 199.6 ms, within reading jitter";
    // The limit itself is tolerated: 1160.0 - 1010.0 = 150.0 ms is 50 ms short and gives a note.
    // The next row, a tenth shorter, gives a fault.
    QTest::newRow("short by the jitter") << false << 1160.0 << "" << "gap 150.0 ms, within reading jitter";
    QTest::newRow("short by more") << false << 1159.9 << "gap: the frame came 149.9 ms after the packet before "
                                                       "it; at least 200 ms are required" << "";
    QTest::newRow("a second click's frame") << false << 1129.0 << "gap: the frame came 119.0 ms after the "
                                                                 "packet before it; at least 200 ms are required"
                                            << "";
    QTest::newRow("next send after 200 ms") << true << 1210.0 << "" << "";
    QTest::newRow("next send within the jitter") << true << 1170.0 << "" << "gap 160.0 ms, within reading jitter";
    QTest::newRow("next send at once, as from a new run")
        << true << 1022.0 << "gap: the preamble came 12.0 ms after the packet before it; at least 200 ms are required"
        << "";
}

void TestVscanDecoder::gapIsJudgedAgainstTheReadingJitter()
{
    QFETCH(bool, preamble);
    QFETCH(double, frameAt);
    QFETCH(QString, fault);
    QFETCH(QString, note);
    WireDecoder decoder;
    // Both packets are split over two reads so that the wrong stamp would show. Measured from the
    // preamble's first byte at 1000, each gap would be 10 ms longer; measured to the end of the
    // second packet, it would be 2 ms longer, and 149.9 would pass as 151.9.
    QList<Packet> packets = decoder.feed(Preamble.left(8), 1000);
    packets += decoder.feed(Preamble.mid(8), 1010);
    const QByteArray next = preamble ? Preamble : Restart;
    packets += decoder.feed(next.left(4), frameAt);
    packets += decoder.feed(next.mid(4), frameAt + 2);
    QCOMPARE(kinds(packets), QStringList({"preamble", preamble ? "preamble" : "command 000603"}));
    QCOMPARE(packets[1].gapMs, frameAt - 1010);
    // Compares the whole list, so a second, unexpected fault fails the row. Fault and note exclude
    // each other in the table.
    QCOMPARE(packets[1].faults, fault.isEmpty() ? QStringList() : QStringList{fault});
    QCOMPARE(packets[1].gapNote, note);
}

void TestVscanDecoder::pauseInsidePacketCutsItShort()
{
    // A frame that lost its tail, and the next frame 200 ms later: without the pause rule the
    // next frame's bytes would be taken as the missing tail.
    WireDecoder decoder;
    QList<Packet> packets = decoder.feed(Preamble, 0);
    // Just the check byte is missing, the hardest case: a single byte of the next frame, its
    // leading 02, would complete this one.
    packets += decoder.feed(Restart.left(15), 200);
    packets += decoder.feed(Restart, 400);
    QCOMPARE(kinds(packets), QStringList({"preamble", "malformed", "command 000603"}));
    QVERIFY(packets[1].faults.join(' ').contains("frame incomplete: 15 of the 16 bytes"));
}

void TestVscanDecoder::expireWaitsForThePause()
{
    WireDecoder decoder;
    QVERIFY(decoder.feed(Restart.left(6), 1000).isEmpty());
    // The limit is inclusive: after exactly MaxPauseInsidePacketMs the packet may still go on, and
    // one millisecond more ends it. expire() is what reports a cut packet when no further bytes
    // arrive to show that time has passed.
    QVERIFY(decoder.expire(1000 + WireDecoder::MaxPauseInsidePacketMs).isEmpty());
    QVERIFY(decoder.hasPartialPacket());
    const QList<Packet> packets = decoder.expire(1001 + WireDecoder::MaxPauseInsidePacketMs);
    QCOMPARE(kinds(packets), QStringList({"malformed"}));
    // The incomplete packet hands over the bytes that did come, and the decoder is empty
    // afterwards.
    QCOMPARE(packets[0].bytes, Restart.left(6));
    QVERIFY(!decoder.hasPartialPacket());
}

// No application object is made, as the decoder runs without an event loop. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestVscanDecoder)
#include "tst_vscan_decoder.moc"
