/*
 * Hands each problem of the record writer to Output::message, within the emitting call.
 */
#include "RecordOfSends.h"

#include "Output.h"

RecordOfSends::RecordOfSends() : RecordWriter(QStringLiteral("varnoxctl"))
{
    connect(this, &RecordWriter::problem, this, &Output::message, Qt::DirectConnection);
}
