#include "CutCommands.h"

namespace {

QByteArray DigitCommand(char digit)
{
    return "10" + QByteArray::number(quint8(digit));
}

} // namespace

QList<QByteArray> CutCommands(CutEnd end, const QByteArray &twoDigits)
{
    Q_ASSERT(twoDigits.size() == 2);
    return {end == CutEnd::Front ? QByteArray("02340") : QByteArray("02341"),
            DigitCommand(twoDigits.front()), DigitCommand(twoDigits.back())};
}

QList<QByteArray> RestoreCommands()
{
    return {QByteArray("023400"), QByteArray("023300")};
}
