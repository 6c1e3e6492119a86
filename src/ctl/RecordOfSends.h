#pragma once

#include "RecordWriter.h"

// Every send of this process goes into the record; a problem with it is told on standard error,
// once for each reason, and changes nothing else.
class RecordOfSends : public RecordWriter
{
public:
    RecordOfSends();
};
