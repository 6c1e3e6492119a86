#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

// The scanner's end of a pseudo-terminal, for the benchmarks. Its slave side is linked into a
// device folder (ttyB0), so the program lists and opens it like a real port.
//
// Unlike the test fixture it never wakes while nothing happens (an idle program must be measured
// alone), stamps in nanoseconds, and keeps the CPU time of its own threads so that a benchmark
// can take the far side's work out of the process's accounting.
class FarSide
{
public:
    struct Chunk
    {
        qint64 nanos; // nowNs() when the bytes were read
        QByteArray bytes;
    };

    explicit FarSide(const QString &deviceDir, const QString &linkName = QStringLiteral("ttyB0"));
    ~FarSide();
    FarSide(const FarSide &) = delete;
    FarSide &operator=(const FarSide &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString linkName() const { return m_linkName; }

    // Writes all bytes toward the program, waiting while the pseudo-terminal is full.
    bool send(const QByteArray &bytes);

    // From now on every chunk the program writes is read and stamped.
    void startRecording();
    QList<Chunk> chunks() const;

    // Sends the codes in a thread, one write per code, each at the moment a line of
    // bytesPerSecond would have finished the bytes before it. Stamps the moment of each write
    // (just before it), which is when its last bytes, the carriage return, left.
    void startPaced(QList<QByteArray> codes, double bytesPerSecond);
    void waitPaced();
    std::vector<qint64> pacedStamps() const { return m_pacedStamps; }

    // CPU time the far side's threads used, counted when each ended (waitPaced, the destructor).
    qint64 pacedThreadCpuNs() const { return m_pacedCpuNs; }
    // CPU time the pacing thread has used so far; read only while it runs.
    qint64 pacerCpuNsSoFar() const;

    static qint64 nowNs();

private:
    void readLoop();
    void stopReader();

    QString m_linkName;
    QString m_linkPath;
    int m_master = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_reader;
    std::thread m_pacer;
    mutable std::mutex m_mutex;
    QList<Chunk> m_chunks;
    std::vector<qint64> m_pacedStamps;
    std::atomic<qint64> m_pacedCpuNs{0};
    clockid_t m_pacerClock = 0;
};
