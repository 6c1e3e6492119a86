/*
 * Plays the device end of a serial line on a pseudo-terminal whose slave is published as a
 * symbolic link. Bytes leave through the master, either by send() directly or from a pacing thread
 * that calls it on a schedule, while a reader thread stores what comes back as stamped chunks
 * under a mutex. Stamps share the monotonic clock; CPU use comes from per-thread clocks. The
 * destructor joins the pacer, wakes and joins the reader, and only then closes the descriptors
 * those threads use.
 */
#include "FarSide.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 threadCpuNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntilNs(qint64 nanos)
{
    // tv_nsec must stay below one second, so 2'500'000'000 becomes 2 s and 500'000'000 ns.
    const timespec ts {time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)};
    // The deadline is absolute, so a sleep cut short by a signal resumes with the same value; a
    // moment already past returns at once.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace

FarSide::FarSide(const QString &deviceDir, const QString &linkName)
    : m_linkName(linkName), m_linkPath(QDir(deviceDir).filePath(linkName))
{
    int slave = -1;
    char name[256] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0 || ::pipe(m_wake) != 0) {
        m_master = -1;
        return;
    }
    // Raw mode keeps the terminal from echoing, translating carriage returns or holding bytes back
    // until a line ends.
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    // The program opens the slave through the link.
    ::close(slave);
    // QFile::link does not replace an existing name, so a leftover link has to go first.
    QFile::remove(m_linkPath);
    QFile::link(QString::fromLocal8Bit(name), m_linkPath);
}

FarSide::~FarSide()
{
    waitPaced();
    stopReader();
    if (m_master >= 0)
        ::close(m_master);
    for (const int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
    QFile::remove(m_linkPath);
}

qint64 FarSide::nowNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool FarSide::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; done marks where the next one continues.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

void FarSide::startRecording()
{
    if (!m_reader.joinable())
        m_reader = std::thread([this] { readLoop(); });
}

QList<FarSide::Chunk> FarSide::chunks() const
{
    std::lock_guard lock(m_mutex);
    return m_chunks;
}

void FarSide::readLoop()
{
    // The stamps are the measurement: where the system allows it, the reader does not queue
    // behind other work on a busy machine.
    const sched_param realtime {sched_get_priority_min(SCHED_FIFO)};
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realtime);
    char buffer[4096];
    for (;;) {
        pollfd fds[2] {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Blocks until bytes come or the fixture ends: no wake-ups of its own.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Checked before the data, so a stop request wins even while bytes are still waiting.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            // Taken before the lock, so a caller copying the chunks cannot delay the stamp.
            const qint64 stamp = nowNs();
            if (n > 0) {
                std::lock_guard lock(m_mutex);
                m_chunks.append({stamp, QByteArray(buffer, qsizetype(n))});
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody holds the port; look again a little later.
            ::usleep(5000);
        }
    }
}

void FarSide::stopReader()
{
    if (!m_reader.joinable())
        return;
    const char stop = 0;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
    m_reader.join();
}

void FarSide::startPaced(QList<QByteArray> codes, double bytesPerSecond)
{
    // Assigning to a thread that is still joinable would end the process, and the earlier run may
    // still be writing its stamps.
    waitPaced();
    m_pacedStamps.assign(size_t(codes.size()), 0);
    m_pacer = std::thread([this, codes = std::move(codes), bytesPerSecond] {
        const qint64 cpuBefore = threadCpuNs();
        const qint64 start = nowNs();
        qint64 bytesBefore = 0;
        for (qsizetype i = 0; i < codes.size(); ++i) {
            bytesBefore += codes[i].size();
            // At 1400 bytes a second, codes of 14 bytes are due 10 ms, 20 ms and 30 ms after the
            // start. Counting from the start keeps one late write from shifting the rest.
            sleepUntilNs(start + qint64(double(bytesBefore) * 1e9 / bytesPerSecond));
            m_pacedStamps[size_t(i)] = nowNs();
            send(codes[i]);
        }
        m_pacedCpuNs = threadCpuNs() - cpuBefore;
    });
    ::pthread_getcpuclockid(m_pacer.native_handle(), &m_pacerClock);
}

qint64 FarSide::pacerCpuNsSoFar() const
{
    timespec ts {};
    ::clock_gettime(m_pacerClock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void FarSide::waitPaced()
{
    if (m_pacer.joinable())
        m_pacer.join();
}
