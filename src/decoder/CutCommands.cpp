/*
 * Builds the command list for a two-digit cut at either end, and the fixed pair that restores.
 */
#include "CutCommands.h"

namespace {

QByteArray digitCommand(char digit)
{
    // Uses the character's code, not its digit value: '5' is 53, giving "1053".
    return "10" + QByteArray::number(quint8(digit));
}

} // namespace

QList<QByteArray> cutCommands(CutEnd end, const QByteArray &twoDigits)
{
    Q_ASSERT(twoDigits.size() == 2);
    return {end == CutEnd::Front ? QByteArray("02340") : QByteArray("02341"),
            digitCommand(twoDigits.front()), digitCommand(twoDigits.back())};
}

QList<QByteArray> restoreCommands()
{
    return {QByteArray("023400"), QByteArray("023300")};
}
