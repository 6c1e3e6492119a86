#pragma once

#include "VirtualPort.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <thread>
#include <vector>

// Writes codes to the program through a pseudo-terminal from a thread of its own, as a scanner
// sends them: one write per code at a steady rate, or all at once as fast as the
// pseudo-terminal takes them (a rate of 0).
class PacedWriter
{
public:
    // Starts at once. core >= 0 holds the writing thread on that processor.
    PacedWriter(VirtualPort &port, QList<QByteArray> codes, double codesPerSecond, int core = -1);
    ~PacedWriter();
    PacedWriter(const PacedWriter &) = delete;
    PacedWriter &operator=(const PacedWriter &) = delete;

    void wait();
    // After wait(): the monotonic clock just before each code's write, which is when its last
    // bytes (the carriage return and line feed) left; for a burst only the first is stamped.
    const std::vector<qint64> &stamps() const { return m_stamps; }
    // Whether the writing has ended.
    bool finished() const { return m_finished; }

    static qint64 nowNs();

private:
    std::vector<qint64> m_stamps;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// Codes of 12 digits and CR LF, the series in the leading digits: runs into one list stay apart.
QByteArray benchCode(int series, int n);
QList<QByteArray> benchCodes(int series, int count);
