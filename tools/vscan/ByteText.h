#pragma once

#include <QByteArray>
#include <QString>

namespace vscan {

// Bytes as a person reads them: printable ASCII as it is, control characters by their names in
// angle brackets (<TAB>, <CR>, <STX>), DEL as <DEL> and bytes above 0x7F as <xHH>.
QString readableBytes(const QByteArray &bytes);

// Bytes as upper-case hex pairs separated by blanks: "02 02 07 82".
QString hexBytes(const QByteArray &bytes);

} // namespace vscan
