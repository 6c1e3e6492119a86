/*
 * Keeps sends as rows of an SQLite file and reads them back in the order they were added. append
 * and select both go through open, which registers the connection on first use and lets prepare
 * open the file and make the table; m_ready spares later calls that work until a write fails. A
 * file found damaged is moved aside and a fresh one started, with a notice left for the caller. Qt
 * ties a database connection to the thread that made it, so one object's calls belong on one
 * thread.
 */
#include "SendRecord.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

// SQLite's primary result codes that say something to a user.
enum SqliteCode { Corrupt = 11, NotADatabase = 26, Busy = 5, Locked = 6, ReadOnly = 8, Full = 13,
                  CannotOpen = 14, IoError = 10 };

// SQLite's extended codes keep the primary code in the low byte: 261 & 0xFF gives 5, Busy.
int sqliteCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xFF;
}

// Connection names are shared by the whole process, and adding one under a used name replaces the
// older connection. The counter is atomic because records may be made on several threads.
QString newConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("varnox-record-%1").arg(counter.fetchAndAddRelaxed(1));
}

// append writes UTC in this form, and select reads it as Qt::ISODateWithMs, where the closing Z
// marks it as UTC.
constexpr char TimeFormat[] = "yyyy-MM-ddTHH:mm:ss.zzzZ";

// Latin-1 maps each byte to one character and back, so a command comes through the JSON text
// unchanged; an empty place becomes null. "0212@", a pause and "0213@" are stored as
// ["0212@",null,"0213@"].
QString commandsText(const QList<std::optional<QByteArray>> &commands)
{
    QJsonArray array;
    for (const std::optional<QByteArray> &command : commands)
        array.append(command ? QJsonValue(QString::fromLatin1(*command)) : QJsonValue());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<std::optional<QByteArray>> commandsFromText(const QString &text)
{
    QList<std::optional<QByteArray>> commands;
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue &value : array) {
        if (value.isNull())
            commands.append(std::nullopt);
        else
            commands.append(value.toString().toLatin1());
    }
    return commands;
}

const char *outcomeName(FoldedSend::Outcome outcome)
{
    switch (outcome) {
    case FoldedSend::Outcome::Sent:
        return "sent";
    case FoldedSend::Outcome::Cut:
        return "cut";
    case FoldedSend::Outcome::Refused:
        return "refused";
    }
    return "sent";
}

FoldedSend::Outcome outcomeNamed(const QString &name)
{
    if (name == u"cut")
        return FoldedSend::Outcome::Cut;
    if (name == u"refused")
        return FoldedSend::Outcome::Refused;
    return FoldedSend::Outcome::Sent;
}

} // namespace

// The serial number comes first because it stays with the device whichever port it is on; without
// one the key is the place it is plugged in, and failing that the port name. Keys are stored in
// the device column and compared as text, so a changed format would no longer find the rows
// written before.
QString recordKey(const PortIdentity &device)
{
    if (device.serialNumber && !device.serialNumber->isEmpty())
        return QStringLiteral("usb %1:%2 serial %3")
            .arg(device.vendorId.value_or(QString()), device.productId.value_or(QString()), *device.serialNumber);
    if (device.isUsb())
        return QStringLiteral("usb %1:%2 at %3").arg(*device.vendorId, *device.productId, device.usbPath);
    return QStringLiteral("port %1").arg(device.name);
}

QString outcomeText(const RecordedSend &send)
{
    switch (send.outcome) {
    case FoldedSend::Outcome::Sent:
        return QStringLiteral("sent");
    case FoldedSend::Outcome::Cut:
        return QStringLiteral("cut after frame %1: %2").arg(send.framesWritten).arg(send.reason);
    case FoldedSend::Outcome::Refused:
        return QStringLiteral("refused: %1").arg(send.reason);
    }
    return {};
}

QString SendRecord::defaultPath()
{
    const QString chosen = qEnvironmentVariable("VARNOX_RECORD");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/varnox/record.sqlite");
}

SendRecord::SendRecord(QString path) : m_path(std::move(path)), m_connection(newConnectionName()) {}

SendRecord::~SendRecord()
{
    if (QSqlDatabase::contains(m_connection)) {
        // The handle is a temporary that is gone before removeDatabase runs; a living one would
        // make Qt warn that the connection is still in use.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

std::optional<QString> SendRecord::open()
{
    if (m_ready)
        return std::nullopt;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("its folder %1 cannot be made").arg(folder);
    if (!QSqlDatabase::contains(m_connection)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        if (!db.isValid())
            return QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite)");
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockTimeoutMs));
    }
    // Tells a file moved aside in this call from one moved earlier: only the first earns a second
    // prepare, so a fresh file that fails too is reported instead of tried again.
    const bool movedBefore = m_movedAside;
    std::optional<QString> error = prepare();
    // A damaged file has just been moved aside: start the fresh one.
    if (error && m_movedAside && !movedBefore)
        error = prepare();
    m_ready = !error;
    return error;
}

std::optional<QString> SendRecord::prepare()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto failed = [this](const QSqlError &error) -> std::optional<QString> {
        switch (sqliteCode(error)) {
        case Corrupt:
        case NotADatabase:
            if (!m_movedAside) {
                moveAside();
                return QStringLiteral("the file was damaged");
            }
            return QStringLiteral("the file is damaged: %1").arg(error.databaseText());
        case Busy:
        case Locked:
            return QStringLiteral("another program held the file for more than %1 s")
                .arg(LockTimeoutMs / 1000);
        case ReadOnly:
            return QStringLiteral("the file or its folder is read-only");
        case Full:
            return QStringLiteral("the disk is full");
        case CannotOpen:
            return QStringLiteral("the file cannot be opened (is its folder read-only?)");
        default:
            return error.databaseText().isEmpty() ? error.text() : error.databaseText();
        }
    };
    // SQLite reads the file only when a statement needs it, so damage may pass here and show in
    // the loop below.
    if (!db.isOpen() && !db.open())
        return failed(db.lastError());
    QSqlQuery query(db);
    for (const char *statement :
         {"PRAGMA journal_mode=WAL",
          "CREATE TABLE IF NOT EXISTS sends ("
          " id INTEGER PRIMARY KEY,"
          " at TEXT NOT NULL,"
          " front_end TEXT NOT NULL,"
          " port TEXT NOT NULL,"
          " device TEXT NOT NULL,"
          " serial TEXT, vendor TEXT, product TEXT, usb_path TEXT,"
          " commands TEXT NOT NULL,"
          " outcome TEXT NOT NULL,"
          " frames_written INTEGER NOT NULL DEFAULT 0,"
          " reason TEXT)",
          "CREATE INDEX IF NOT EXISTS sends_device ON sends(device)"}) {
        if (!query.exec(QLatin1String(statement))) {
            // The error is copied before finish and close can clear it, and the file is closed
            // before failed may rename it.
            const QSqlError error = query.lastError();
            query.finish();
            db.close();
            return failed(error);
        }
    }
    return std::nullopt;
}

// Closes the connection first, as some systems refuse to rename an open file. m_movedAside stops a
// second move: prepare then reports the damage instead.
void SendRecord::moveAside()
{
    m_movedAside = true;
    QSqlDatabase::database(m_connection, false).close();
    const QString aside = m_path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The damaged file's journal belongs to it and would spoil the fresh one.
    QFile::rename(m_path, aside);
    for (const char *suffix : {"-wal", "-shm"})
        QFile::rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
    m_notice = QStringLiteral("The record of sends %1 was damaged: it was moved to %2 and a fresh "
                              "one was started.")
                   .arg(m_path, aside);
}

std::optional<QString> SendRecord::append(const RecordedSend &send)
{
    if (std::optional<QString> error = open())
        return error;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO sends (at, front_end, port, device, serial, vendor, "
                                 "product, usb_path, commands, outcome, frames_written, reason) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const PortIdentity &device = send.device;
    // An invalid QVariant is stored as NULL, so an absent serial number stays distinct from an
    // empty one when select reads it back.
    const auto orNull = [](const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); };
    // Values are bound by position, so this order has to follow the twelve columns named above;
    // port gets the device's name, device its key.
    for (const QVariant &value :
         {QVariant(send.at.toUTC().toString(QLatin1String(TimeFormat))), QVariant(send.frontEnd),
          QVariant(device.name), QVariant(recordKey(device)), orNull(device.serialNumber),
          orNull(device.vendorId), orNull(device.productId), QVariant(device.usbPath),
          QVariant(commandsText(send.commands)), QVariant(QLatin1String(outcomeName(send.outcome))),
          QVariant(qlonglong(send.framesWritten)), QVariant(send.reason)})
        query.addBindValue(value);
    if (query.exec())
        return std::nullopt;
    const QSqlError error = query.lastError();
    // Makes the next open run prepare again, which can move a damaged file aside; this send is
    // reported, not retried.
    m_ready = false;
    switch (sqliteCode(error)) {
    case Busy:
    case Locked:
        return QStringLiteral("another program held the file for more than %1 s").arg(LockTimeoutMs / 1000);
    case Full:
        return QStringLiteral("the disk is full");
    case ReadOnly:
        return QStringLiteral("the file or its folder is read-only");
    default:
        return error.databaseText().isEmpty() ? error.text() : error.databaseText();
    }
}

// column goes into the SQL text itself, so it has to be a column name fixed in the code; only
// value is bound. An empty column selects all rows. Ordering by id gives the order of insertion,
// which serves as the oldest-first order foldSends asks for.
SendRecord::Sends SendRecord::select(const QString &column, const QString &value)
{
    Sends result;
    if (std::optional<QString> error = open()) {
        result.error = *error;
        return result;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT at, front_end, port, serial, vendor, product, usb_path, "
                                 "commands, outcome, frames_written, reason FROM sends %1 ORDER BY id")
                      .arg(column.isEmpty() ? QString() : QStringLiteral("WHERE %1 = ?").arg(column)));
    if (!column.isEmpty())
        query.addBindValue(value);
    if (!query.exec()) {
        result.error = query.lastError().text();
        return result;
    }
    while (query.next()) {
        RecordedSend send;
        send.at = QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs);
        send.frontEnd = query.value(1).toString();
        const auto orNothing = [&query](int column) {
            return query.isNull(column) ? std::nullopt : std::optional<QString>(query.value(column).toString());
        };
        send.device.name = query.value(2).toString();
        send.device.serialNumber = orNothing(3);
        send.device.vendorId = orNothing(4);
        send.device.productId = orNothing(5);
        send.device.usbPath = query.value(6).toString();
        send.commands = commandsFromText(query.value(7).toString());
        send.outcome = outcomeNamed(query.value(8).toString());
        send.framesWritten = query.value(9).toLongLong();
        send.reason = query.value(10).toString();
        result.sends.append(send);
    }
    return result;
}

// Finds rows by the same key append stored; for a USB device without a serial number these are the
// sends made to that model at that place.
SendRecord::Sends SendRecord::sendsTo(const PortIdentity &device)
{
    return select(QStringLiteral("device"), recordKey(device));
}

// Looks at the serial number alone, so it also finds rows whose key differs by vendor or product
// id.
SendRecord::Sends SendRecord::sendsWithSerial(const QString &serialNumber)
{
    return select(QStringLiteral("serial"), serialNumber);
}

SendRecord::Sends SendRecord::allSends()
{
    return select();
}
