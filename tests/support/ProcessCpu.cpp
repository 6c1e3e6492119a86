/*
 * Adds user and system time from getrusage, cutting microseconds to whole milliseconds.
 */
#include "ProcessCpu.h"

#include <sys/resource.h>

qint64 processCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}
