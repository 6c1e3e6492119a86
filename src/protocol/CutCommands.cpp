/*
 * Builds the fixed command sequences for cutting digits and for undoing the cut.
 */
#include "CutCommands.h"

QList<QByteArray> cutCommands(CutEnd end, const QByteArray &twoDigits)
{
    Q_ASSERT(twoDigits.size() == 2);
    // The character's code is written, not its value: '5' is 53, giving "1053".
    const auto digitCommand = [](char digit) -> QByteArray {
        return "10" + QByteArray::number(quint8(digit));
    };
    return {end == CutEnd::Front ? QByteArray("02340") : QByteArray("02341"),
            digitCommand(twoDigits.front()), digitCommand(twoDigits.back())};
}

QList<QByteArray> restoreCommands()
{
    return {QByteArray("023400"), QByteArray("023300")};
}
