#include "Symbologies.h"

QByteArray MinLengthCommand(const Symbology &symbology, const QByteArray &twoDigits)
{
    return QByteArray(symbology.code) + twoDigits;
}
