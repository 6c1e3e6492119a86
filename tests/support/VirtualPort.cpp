/*
 * Plays the scanner's side of a serial line over a pseudo-terminal. The constructor opens the
 * pair, links the slave's name into the device folder and starts a reader thread. That thread
 * alone reads the master and appends stamped chunks under m_mutex, while callers write with send()
 * and get copies of the chunks. The two atomics cross the threads without the mutex.
 */
#include "VirtualPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

VirtualPort::VirtualPort(const QString &deviceDir, const QString &linkName)
    : m_linkName(linkName), m_linkPath(QDir(deviceDir).filePath(linkName))
{
    int slave = -1;
    char name[256] = {};
    if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
        m_master = -1;
        return;
    }
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    // The program opens the slave through the link; holding it here would hide its close.
    ::close(slave);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Programs a test starts must not inherit the far end: holding it would make them the
    // port's far end rather than other programs using the port.
    ::fcntl(m_master, F_SETFD, ::fcntl(m_master, F_GETFD) | FD_CLOEXEC);
    // QFile::link does not replace an existing name, so a link left from an earlier port has to go
    // first.
    QFile::remove(m_linkPath);
    QFile::link(QString::fromLocal8Bit(name), m_linkPath);
    m_reader = std::thread([this] { readLoop(); });
}

VirtualPort::~VirtualPort()
{
    hangUp();
    removeLink();
}

qint64 VirtualPort::elapsedMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void VirtualPort::readLoop()
{
    char buffer[4096];
    while (!m_stop) {
        pollfd pfd {m_master, POLLIN, 0};
        // The 20 ms limit bounds how long hangUp() waits for the thread to notice m_stop.
        const int ready = ::poll(&pfd, 1, 20);
        m_readerSeesPeer = ready >= 0 && !(pfd.revents & POLLHUP);
        // Bytes written just before the program closed the port can arrive together with a
        // hang-up, so POLLIN decides whether to read, not POLLHUP.
        if (ready <= 0 || !(pfd.revents & POLLIN)) {
            // With no program on the far side the master reports a hang-up at once on every poll,
            // and nothing signals the program's open: look again shortly instead of spinning.
            if (pfd.revents & POLLHUP)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            // One clock reading serves both fields, so they agree: 1234567890 ns is stored with
            // 1234 ms.
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::lock_guard lock(m_mutex);
            m_chunks.append({std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                             QByteArray(buffer, int(n)),
                             std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()});
        }
    }
}

bool VirtualPort::send(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            // EAGAIN means the non-blocking master has no room until the program reads; wait up to
            // 100 ms and go on from done, so no byte is sent twice.
            if (errno != EAGAIN)
                return false;
            pollfd pfd {m_master, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            continue;
        }
        done += n;
    }
    return true;
}

QList<VirtualPort::Chunk> VirtualPort::chunks() const
{
    std::lock_guard lock(m_mutex);
    return m_chunks;
}

QByteArray VirtualPort::received() const
{
    QByteArray all;
    for (const Chunk &chunk : chunks())
        all += chunk.bytes;
    return all;
}

void VirtualPort::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_chunks.clear();
}

bool VirtualPort::waitForBytes(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return received().size() >= count; }, timeoutMs);
}

bool VirtualPort::isOpenedByPeer() const
{
    if (m_master < 0)
        return false;
    // poll reports POLLHUP even when no events are asked for, and the zero time-out makes this a
    // look without waiting.
    pollfd pfd {m_master, 0, 0};
    ::poll(&pfd, 1, 0);
    return !(pfd.revents & POLLHUP);
}

int VirtualPort::baudRate() const
{
    termios tio {};
    // On Linux, asking the master gives the settings of the slave, which are the ones the program
    // changed.
    if (m_master < 0 || ::tcgetattr(m_master, &tio) != 0)
        return -1;
    switch (::cfgetospeed(&tio)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    // 0 is a speed outside this list, while -1 means the port could not be asked.
    default: return 0;
    }
}

bool VirtualPort::isRaw8N1() const
{
    termios tio {};
    if (m_master < 0 || ::tcgetattr(m_master, &tio) != 0)
        return false;
    return (tio.c_cflag & CSIZE) == CS8 && !(tio.c_cflag & PARENB) && !(tio.c_cflag & CSTOPB);
}

void VirtualPort::hangUp()
{
    // The thread uses m_master, so it is stopped and joined before the descriptor is closed. A
    // second call finds nothing to join or close, so the destructor may follow a test's own
    // hangUp().
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void VirtualPort::removeLink()
{
    QFile::remove(m_linkPath);
}
