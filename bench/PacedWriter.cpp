/*
 * Feeds codes to a VirtualPort from a thread that starts in the constructor, either on a fixed
 * schedule or joined into one burst. The stamps are filled by that thread without a lock, so they
 * are to be read after wait(). The port is held by reference and must outlive the thread, which
 * the destructor joins.
 */
#include "PacedWriter.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace {

void sleepUntilNs(qint64 nanos)
{
    const timespec ts {time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace

PacedWriter::PacedWriter(VirtualPort &port, QList<QByteArray> codes, double codesPerSecond, int core)
{
    // Sized before the thread starts, so the thread only fills elements and never reallocates.
    m_stamps.assign(size_t(codes.size()), 0);
    m_thread = std::thread([this, &port, codes = std::move(codes), codesPerSecond, core] {
        if (core >= 0) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            CPU_SET(core, &cores);
            ::pthread_setaffinity_np(::pthread_self(), sizeof cores, &cores);
        }
        bool ok = true;
        if (codesPerSecond <= 0) {
            if (!m_stamps.empty())
                m_stamps.front() = nowNs();
            ok = port.send(codes.join());
        } else {
            const qint64 start = nowNs();
            for (qsizetype i = 0; i < codes.size() && ok; ++i) {
                // At 80 codes a second, code 0 is due at once and code 4 after 50 ms. A failed
                // send ends the loop, leaving the later stamps at 0.
                sleepUntilNs(start + qint64(double(i) * 1e9 / codesPerSecond));
                m_stamps[size_t(i)] = nowNs();
                ok = port.send(codes[i]);
            }
        }
        m_finished = true;
    });
}

PacedWriter::~PacedWriter()
{
    wait();
}

void PacedWriter::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

qint64 PacedWriter::nowNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

QByteArray benchCode(int series, int n)
{
    // Series 1 with n 5 gives 000100000005; n must stay below 100'000'000 or it runs into the
    // series digits.
    return QByteArray::number(qint64(series) * 100'000'000 + n).rightJustified(12, '0') + "\r\n";
}

QList<QByteArray> benchCodes(int series, int count)
{
    QList<QByteArray> codes;
    codes.reserve(count);
    for (int n = 0; n < count; ++n)
        codes.append(benchCode(series, n));
    return codes;
}
