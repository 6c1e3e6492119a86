/*
 * Builds a command by appending the digits to the symbology's code.
 */
#include "Symbologies.h"

QByteArray minLengthCommand(const Symbology &symbology, const QByteArray &twoDigits)
{
    return QByteArray(symbology.code) + twoDigits;
}
