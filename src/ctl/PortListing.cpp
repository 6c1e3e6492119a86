#include "PortListing.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

using Field = std::pair<const char *, std::optional<QString>>;

std::array<Field, 7> fieldsOf(const ListedPort &port)
{
    const PortIdentity &id = port.identity;
    return {{{"name", id.name},
             {"device", port.device},
             {"vid", id.vendorId},
             {"pid", id.productId},
             {"manufacturer", id.manufacturer},
             {"product", id.product},
             {"serial", id.serialNumber}}};
}

} // namespace

QList<ListedPort> listPorts(const PortEnumerator &ports, const QString &ttyClassDir)
{
    QList<ListedPort> listed;
    const QString deviceDir = ports.deviceDir();
    for (const QString &name : ports.portNames())
        listed.append({QDir(deviceDir).filePath(name), PortIdentity::read(name, deviceDir, ttyClassDir)});
    return listed;
}

QByteArray portsAsText(const QList<ListedPort> &ports)
{
    QByteArray text;
    for (const ListedPort &port : ports) {
        QStringList columns;
        for (const auto &[key, value] : fieldsOf(port)) {
            // A tab or line end inside a sysfs string would break the columns.
            QString column = value.value_or(QStringLiteral("-"));
            column.replace(u'\t', u' ').replace(u'\n', u' ');
            columns << column;
        }
        text += columns.join(u'\t').toUtf8() + '\n';
    }
    return text;
}

QByteArray portsAsJson(const QList<ListedPort> &ports)
{
    QJsonArray array;
    for (const ListedPort &port : ports) {
        QJsonObject object;
        for (const auto &[key, value] : fieldsOf(port))
            object.insert(QLatin1String(key), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
