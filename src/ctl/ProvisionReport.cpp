/*
 * Renders the setup of one scanner as a line of text or as a compact JSON object. Both take
 * success from isDone, so they agree on it. The text leaves out an unknown identity, while the
 * JSON keeps its keys and writes null.
 */
#include "ProvisionReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// QString::number ignores the locale, so the decimal sign is a point: 2010 ms gives 2.01.
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 2);
}

QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// For strings in which empty means none; the overload above keeps an empty string that is present.
QJsonValue orNull(const QString &value)
{
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace

QByteArray ProvisionReport::asText() const
{
    QStringList known;
    // Both ids are dereferenced on the strength of isUsb, which has to imply that they are set.
    if (identity.isUsb())
        known << *identity.vendorId + u':' + *identity.productId;
    if (identity.serialNumber)
        known << QStringLiteral("serial %1").arg(*identity.serialNumber);
    QString port = identity.name;
    if (!known.isEmpty())
        port += QStringLiteral(" (%1)").arg(known.join(QStringLiteral(", ")));
    QStringList parts{sent.isEmpty() ? QStringLiteral("nothing sent") : sent.join(QStringLiteral("; ")),
                      seconds(elapsedMs) + QStringLiteral(" s")};
    // A port that did not open has no failed setting, so its reason stands alone.
    parts << (isDone() ? QStringLiteral("done")
                       : QStringLiteral("not done: %1").arg(
                             failedSetting.isEmpty() ? reason : failedSetting + QStringLiteral(": ") + reason));
    QString line = QStringLiteral("%1 %2: %3")
                       .arg(startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), port,
                            parts.join(QStringLiteral("; ")));
    // A line end inside a reason or a sysfs string would split the record.
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return line.toUtf8();
}

QByteArray ProvisionReport::asJson() const
{
    // The fixed offset makes ISODate write the zone, such as +01:00, which it leaves out for a
    // local time.
    const QJsonObject object{
        {QStringLiteral("time"), startedAt.toOffsetFromUtc(startedAt.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("port"), identity.name},
        {QStringLiteral("vid"), orNull(identity.vendorId)},
        {QStringLiteral("pid"), orNull(identity.productId)},
        {QStringLiteral("manufacturer"), orNull(identity.manufacturer)},
        {QStringLiteral("product"), orNull(identity.product)},
        {QStringLiteral("serial"), orNull(identity.serialNumber)},
        {QStringLiteral("sent"), QJsonArray::fromStringList(sent)},
        {QStringLiteral("seconds"), double(elapsedMs) / 1000.0},
        {QStringLiteral("done"), isDone()},
        {QStringLiteral("failed"), orNull(failedSetting)},
        {QStringLiteral("reason"), orNull(reason)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
