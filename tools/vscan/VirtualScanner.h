#pragma once

#include "Options.h"
#include "ScannerModel.h"
#include "VirtualSerialPort.h"
#include "WireDecoder.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTextStream;

// The virtual scanner at work: bytes from the program go through the wire decoder into the
// settings model and onto the report; scanned codes go through the model onto the port.
class VirtualScanner : public QObject
{
    Q_OBJECT

public:
    VirtualScanner(Options options, QTextStream &report, QObject *parent = nullptr);
    ~VirtualScanner() override;

    // Creates the port and starts listening; false, with the reason in error, when it cannot.
    bool start(QString *error);
    // Ends the work: the link goes, the pseudo-terminal closes.
    void stop(const QString &why);
    // The cable pulled: the port goes away as stop() takes it, and comes back after
    // --replug-after when given.
    void unplug();
    // The cable back in: the port comes back, under --replug-link when given.
    void plugIn();

signals:
    // The scanner is done; the process should end with this status.
    void finished(int exitCode);

private slots:
    void readPort();
    void checkProgram();
    void expirePartialPacket();
    void scanNext();
    void readStandardInput();
    void bringPortBack();

private:
    qint64 now() const { return m_clock.elapsed(); }
    // The arrival stamp of bytes read: monotonic, to a fraction of a millisecond, since the gap
    // before a frame is judged against a bound close to it.
    double stamp() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    void line(const QString &gap, const QString &text);
    void printState();
    bool openPort(QString *error);
    void closePort();
    void handle(const QList<vscan::Packet> &packets);
    // Where a command came from: the program on the wire, or a symbol read from a picture, where
    // a command the scanner does not know is a fault.
    enum class CommandSource { Wire, Symbol };
    // Applies one command to the model and reports it, then the lines that go with it; false when
    // the scanner left its interface, so nothing more is taken in. After 000603 the scanner goes
    // on (a sheet is read on), while its port is away for a while.
    bool applyCommand(const QString &gap, const QByteArray &text, CommandSource source,
                      const QStringList &lines = {});
    // The symbols of the --read-image pictures, read one by one.
    void readImageSymbols();
    // The bytes a scanned code goes out as; nothing, and why on the report, when it is held back.
    std::optional<QByteArray> formatScan(const vscan::ScanRequest &request);
    // A code scanned in the keyboard interface: the keys it types are shown.
    void typeCode(const vscan::ScanRequest &request, const QByteArray &bytes);
    void programOpened();
    void programClosed();
    void enqueue(const QByteArray &code);
    void scheduleScan();

    Options m_options;
    QTextStream &m_report;
    QElapsedTimer m_clock;
    VirtualSerialPort m_port;
    std::unique_ptr<QSocketNotifier> m_portNotifier;
    std::unique_ptr<QSocketNotifier> m_peerNotifier;
    std::unique_ptr<QSocketNotifier> m_inputNotifier;
    QTimer m_expireTimer;
    QTimer m_scanTimer;
    QTimer m_comebackTimer;
    QTimer m_unplugTimer; // --unplug-after, started at the program's first open
    QTimer m_replugTimer;
    vscan::WireDecoder m_decoder;
    vscan::ScannerModel m_model;

    bool m_programHoldsPort = false;
    qint64 m_programOpenedAt = 0;
    qint64 m_lastScanAt = -1;
    // Codes to scan; one read from a picture carries the bytes formatted as it was read, so a
    // setting read after it does not change it.
    struct QueuedScan
    {
        vscan::ScanRequest request;
        std::optional<QByteArray> bytes;
    };
    QList<QueuedScan> m_queue;
    int m_demoIndex = 0;
    QByteArray m_inputBuffer;
    bool m_stopped = false;
};
