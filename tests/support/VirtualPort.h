#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A pseudo-terminal that stands in for the scanner. Its slave side is linked into a device folder
// (a temporary folder in tests) under a name like ttyV0, so the program lists and opens it like a
// real port. A thread reads the master side as bytes arrive and stamps each chunk with the time,
// so tests can check pauses between packets.
class VirtualPort
{
public:
    struct Chunk
    {
        qint64 msecs; // monotonic milliseconds, comparable with elapsedMs()
        QByteArray bytes;
        qint64 nanos = 0; // the same moment in monotonic nanoseconds, for finer measures
    };

    VirtualPort(const QString &deviceDir, const QString &linkName = QStringLiteral("ttyV0"));
    ~VirtualPort();
    VirtualPort(const VirtualPort &) = delete;
    VirtualPort &operator=(const VirtualPort &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString linkName() const { return m_linkName; }
    QString linkPath() const { return m_linkPath; }
    // The port number the program derives from the link name (V0 for ttyV0).
    QString portNumber() const { return m_linkName.mid(3); }

    // Sends bytes to the program, as the scanner would.
    bool send(const QByteArray &bytes);

    // Everything received from the program so far, in chunks as they arrived.
    QList<Chunk> chunks() const;
    QByteArray received() const;
    void clearReceived();
    // Waits until at least count bytes have arrived in total; false on time-out. Runs the Qt
    // event loop meanwhile, so the program goes on working.
    bool waitForBytes(int count, int timeoutMs = 5000) const;

    // Whether the program holds the port open right now (the master sees no hang-up).
    bool isOpenedByPeer() const;
    // Whether the reader thread has seen the program's open: from then on bytes are stamped as
    // they arrive (before it, the reader polls a hung-up port and may stamp them late).
    bool readerSeesPeer() const { return m_readerSeesPeer; }
    // The line settings the program set on the port.
    int baudRate() const;
    bool isRaw8N1() const;

    // Closes the far side, as an unplugged device does. The link stays (it then leads nowhere).
    void hangUp();
    void removeLink();

    static qint64 elapsedMs();

private:
    void readLoop();

    QString m_linkName;
    QString m_linkPath;
    int m_master = -1;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readerSeesPeer{false};
    mutable std::mutex m_mutex;
    QList<Chunk> m_chunks;
};
