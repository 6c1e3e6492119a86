#include "PortListing.h"

#include "PortClaim.h"
#include "SystemConsoles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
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

// A name with a control character, a quote or a backslash in bash's $'...' form, so that it can
// be pasted back after --port; others as they are.
QString shellWord(const QString &text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'\'' || c == u'\\';
    });
    if (plain)
        return text;
    QString word = QStringLiteral("$'");
    for (const QChar c : text) {
        if (c == u'\t')
            word += QStringLiteral("\\t");
        else if (c == u'\n')
            word += QStringLiteral("\\n");
        else if (c == u'\r')
            word += QStringLiteral("\\r");
        else if (c == u'\'' || c == u'\\')
            word += u'\\' + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            word += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            word += c;
    }
    return word + u'\'';
}

} // namespace

bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Compared as numbers: by length without leading zeros, then digit by digit.
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a.at(i).isDigit())
                ++i;
            while (j < b.size() && b.at(j).isDigit())
                ++j;
            QStringView numberA = QStringView(a).sliced(startA, i - startA);
            QStringView numberB = QStringView(b).sliced(startB, j - startB);
            while (numberA.size() > 1 && numberA.front() == u'0')
                numberA = numberA.sliced(1);
            while (numberB.size() > 1 && numberB.front() == u'0')
                numberB = numberB.sliced(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB))
                return order < 0;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Equal as numbers (tty01, tty1): still one order.
    return a < b;
}

QList<ListedPort> listPorts(const PortEnumerator &ports, const QString &ttyClassDir)
{
    QList<ListedPort> listed;
    const QString deviceDir = ports.deviceDir();
    const QList<quint64> consoles = SystemConsoles::devices(ports.consolesPath());
    QStringList names = ports.portNames();
    std::sort(names.begin(), names.end(), naturalLess);
    for (const QString &name : std::as_const(names)) {
        // Only what a send could open: a name the system offers that has no entry in this device
        // folder, a link to /dev/null or to a console is no port.
        const QString device = QDir(deviceDir).filePath(name);
        if (!PortClaim::whyNotAPort(device, consoles))
            listed.append({device, PortIdentity::read(name, deviceDir, ttyClassDir)});
    }
    return listed;
}

QByteArray portsAsText(const QList<ListedPort> &ports)
{
    QByteArray text;
    for (const ListedPort &port : ports) {
        QStringList columns;
        for (const auto &[key, value] : fieldsOf(port)) {
            QString column = value.value_or(QStringLiteral("-"));
            if (columns.size() < 2) {
                // The name and the device are given back to --port: kept whole, in a form the
                // shell turns back into them.
                column = shellWord(column);
            } else {
                // A tab or line end inside a sysfs string would break the columns.
                column.replace(u'\t', u' ').replace(u'\n', u' ');
            }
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
