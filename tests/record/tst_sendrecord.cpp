// The record file itself: what goes in comes back, and a file that cannot be used is reported,
// never thrown, and a damaged one is moved aside and started afresh.

#include "SendRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

PortIdentity usbScanner(const QString &name, const QString &serial)
{
    // Vendor, product and USB path are the same for each scanner made here, so tests vary just the
    // name and the serial number.
    PortIdentity device;
    device.name = name;
    device.vendorId = QStringLiteral("1eab");
    device.productId = QStringLiteral("1d06");
    device.serialNumber = serial;
    device.usbPath = QStringLiteral("1-1.2");
    return device;
}

RecordedSend sendTo(const PortIdentity &device, QList<std::optional<QByteArray>> commands)
{
    // Outcome, frame count and reason keep their initial values; a test that needs a cut send sets
    // them afterwards.
    RecordedSend send;
    send.at = QDateTime::currentDateTimeUtc();
    send.frontEnd = QStringLiteral("varnoxctl");
    send.device = device;
    send.commands = std::move(commands);
    return send;
}

} // namespace

class SendRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void sendsComeBackPerDevice()
    {
        QTemporaryDir dir;
        // The folder is made when missing.
        SendRecord record(dir.filePath(QStringLiteral("data/varnox/record.sqlite")));
        const PortIdentity first = usbScanner(QStringLiteral("ttyACM0"), QStringLiteral("0042"));
        // A port with nothing but a name: no serial number or USB ids to recognise it by.
        PortIdentity pty;
        pty.name = QStringLiteral("pts7");

        // Control bytes and a missing command in one list: CR, 02 and 7F have to survive storage,
        // and nullopt has to come back as nullopt, not as an empty command.
        RecordedSend cut = sendTo(first, {QByteArray("02240"), QByteArray("1\r\x02\x7f"), std::nullopt});
        cut.outcome = FoldedSend::Outcome::Cut;
        cut.framesWritten = 1;
        cut.reason = QStringLiteral("the port went away during the send");
        // append() returns the error text, so an empty optional means the send was stored.
        QVERIFY(!record.append(cut));
        QVERIFY(!record.append(sendTo(pty, {QByteArray("0001A")})));
        // The same scanner under another name is the same scanner.
        QVERIFY(!record.append(sendTo(usbScanner(QStringLiteral("ttyACM1"), QStringLiteral("0042")),
                                      {QByteArray("000603")})));

        // Three sends are in the file, and two belong to this scanner. They come back oldest
        // first, which the checks on first() and last() rely on.
        const SendRecord::Sends sends = record.sendsTo(first);
        QVERIFY2(sends.error.isEmpty(), qPrintable(sends.error));
        QCOMPARE(sends.sends.size(), 2);
        const RecordedSend &back = sends.sends.first();
        QCOMPARE(back.commands, cut.commands);
        QCOMPARE(back.outcome, FoldedSend::Outcome::Cut);
        // The text is put together from the stored outcome, frame count and reason, so this checks
        // that these three came back as well.
        QCOMPARE(outcomeText(back), QStringLiteral("cut after frame 1: the port went away during the send"));
        QCOMPARE(back.at, cut.at.toUTC());
        QCOMPARE(back.device.serialNumber, std::optional<QString>(QStringLiteral("0042")));
        // The serial number joins the two sends, yet each keeps the port name it was made under.
        QCOMPARE(sends.sends.last().device.name, QStringLiteral("ttyACM1"));

        QCOMPARE(record.sendsTo(pty).sends.size(), 1);
        QCOMPARE(record.sendsWithSerial(QStringLiteral("0042")).sends.size(), 2);
        // A serial number without sends gives an empty list.
        QCOMPARE(record.sendsWithSerial(QStringLiteral("0043")).sends.size(), 0);
    }

    // Garbage where the record should be: moved aside with the time in its name, said once, and
    // the send recorded in a fresh file.
    void damagedFileMovedAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.sqlite"));
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header text, so a run of A5 bytes cannot be taken for
        // a database.
        garbage.write(QByteArray(8192, '\xA5'));
        // Closed before the record is used, so that the bytes are in the file and not in a write
        // buffer.
        garbage.close();

        SendRecord record(path);
        PortIdentity pty;
        pty.name = QStringLiteral("pts1");
        // The damage does not fail the send: append() succeeds, and the user hears of the damage
        // through takeNotice().
        const std::optional<QString> error = record.append(sendTo(pty, {QByteArray("0001A")}));
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        const QString notice = record.takeNotice();
        QVERIFY2(notice.contains(QStringLiteral("damaged")), qPrintable(notice));
        // Taking the notice empties it, so a caller that asks after each send shows it once.
        QVERIFY(record.takeNotice().isEmpty());
        // The 2 in the pattern is the first digit of the year.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("record.sqlite.damaged-2*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(notice.contains(aside.first()));
        // Still 8192 bytes: the damaged file was moved whole, neither cut short nor written to.
        QCOMPARE(QFileInfo(dir.filePath(aside.first())).size(), 8192);
        QCOMPARE(record.sendsTo(pty).sends.size(), 1);
    }

    // Where no file can be made, the reason comes back as words and nothing is thrown.
    void folderCannotBeMade()
    {
        QTemporaryDir dir;
        // A plain file bears the name the folder needs. Unlike missing write permission, this also
        // stops a test run as root.
        QFile inTheWay(dir.filePath(QStringLiteral("varnox")));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        SendRecord record(dir.filePath(QStringLiteral("varnox/record.sqlite")));
        PortIdentity pty;
        pty.name = QStringLiteral("pts1");
        // An empty command list will do, since the send cannot get as far as being stored.
        const std::optional<QString> error = record.append(sendTo(pty, {}));
        QVERIFY(error);
        QVERIFY2(error->contains(QStringLiteral("cannot be made")), qPrintable(*error));
        // Reading reports the same trouble through the error field instead of returning a list
        // that merely looks empty.
        QVERIFY(!record.sendsTo(pty).error.isEmpty());
    }

    // Another writer holding the file longer than the wait: the send is given up after it.
    void lockedByAnotherWriter()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.sqlite"));
        SendRecord record(path);
        PortIdentity pty;
        pty.name = QStringLiteral("pts1");
        // Creates the file and its tables first, so that the later failure comes from the lock
        // alone.
        QVERIFY(!record.append(sendTo(pty, {QByteArray("0001A")})));

        // A connection under its own name: SQLite locks between connections, so a second one in
        // the same process stands in for another program.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        {
            // The query lives in a block of its own because it has to be gone before the
            // connection is removed; Qt warns about a connection still in use otherwise.
            QSqlQuery hold(holder);
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QElapsedTimer waited;
            waited.start();
            const std::optional<QString> error = record.append(sendTo(pty, {QByteArray("0002B")}));
            QVERIFY(error);
            QVERIFY2(error->contains(QStringLiteral("more than 2 s")), qPrintable(*error));
            // Shows that append() really waited instead of failing at once. The 100 ms allow for
            // timers that run a little short.
            QVERIFY(waited.elapsed() >= SendRecord::LockTimeoutMs - 100);
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        }
        holder.close();
        // Drops the last handle to the connection, which removeDatabase() needs for the same
        // reason.
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // Free again: the next send goes in.
        QVERIFY(!record.append(sendTo(pty, {QByteArray("0003C")})));
        // 0001A and 0003C: the send given up during the lock was not kept back and written later.
        QCOMPARE(record.sendsTo(pty).sends.size(), 2);
    }
};

QTEST_GUILESS_MAIN(SendRecordTest)
#include "tst_sendrecord.moc"
