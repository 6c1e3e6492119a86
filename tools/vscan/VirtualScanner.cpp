/*
 * Runs a scanner on Qt timers and socket notifiers, with a virtual serial port or, in keyboard
 * mode, with reported keystrokes only. Bytes from the program go through the decoder to handle,
 * and its commands through applyCommand to the model, which may also make the port go away for
 * good or for a while. Codes from options, pictures, standard input and the demo list meet in
 * m_queue, which scheduleScan and scanNext empty one at a time. Sending needs a program holding
 * the port, or keyboard mode. Waiting codes survive the port's absence, and stop ends the run
 * once.
 */
#include "VirtualScanner.h"

#include "ByteText.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTime>

#include <cerrno>
#include <unistd.h>

using namespace vscan;

namespace {

// Samples of several symbologies for --demo; the last one is short, so a minimum length set from
// the program shows.
const char *const DemoCodes[] = {
    "code128:VARNOX-0001", "code39:ABC-12345", "itf25:12345678",
    "codabar:A40156B",     "code93:TEST93",    "code39:42",
};

// A negative gap means there is none to show, and the column stays blank.
QString gapText(double gapMs)
{
    return gapMs < 0 ? QString() : QStringLiteral("+%1 ms").arg(msText(gapMs));
}

QString described(const ScanRequest &request)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QLatin1String(infoOf(request.symbology).name), readableBytes(request.code));
}

} // namespace

// The options are moved into m_options and m_port then reads its path from there, so m_options
// must be declared before m_port. The timers are only prepared here; none runs until an event
// starts it.
VirtualScanner::VirtualScanner(Options options, QTextStream &report, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_report(report), m_port(m_options.linkPath)
{
    m_expireTimer.setSingleShot(true);
    m_scanTimer.setSingleShot(true);
    // A coarse timer may fire early; the pause between scans is a lower bound.
    m_scanTimer.setTimerType(Qt::PreciseTimer);
    m_comebackTimer.setSingleShot(true);
    m_comebackTimer.setInterval(m_options.returnAfterMs);
    // The scanner is away at least as long as asked.
    m_comebackTimer.setTimerType(Qt::PreciseTimer);
    for (QTimer *cable : {&m_unplugTimer, &m_replugTimer}) {
        cable->setSingleShot(true);
        cable->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_unplugTimer, &QTimer::timeout, this, &VirtualScanner::unplug);
    connect(&m_replugTimer, &QTimer::timeout, this, &VirtualScanner::plugIn);
    connect(&m_expireTimer, &QTimer::timeout, this, &VirtualScanner::expirePartialPacket);
    connect(&m_scanTimer, &QTimer::timeout, this, &VirtualScanner::scanNext);
    connect(&m_comebackTimer, &QTimer::timeout, this, &VirtualScanner::bringPortBack);
}

VirtualScanner::~VirtualScanner()
{
    closePort();
}

// Returns false only when the port cannot be opened. The --scan codes are queued before the
// pictures are read, so they are sent first, yet they are formatted when sent and so follow
// settings from the configuration symbols.
bool VirtualScanner::start(QString *error)
{
    m_clock.start();
    if (m_options.keyboard)
        line(QString(), QStringLiteral("keyboard interface: no port; scanned codes are shown as typed"));
    else if (!openPort(error))
        return false;
    if (m_options.printState)
        printState();
    for (const QByteArray &code : std::as_const(m_options.scans))
        enqueue(code);
    readImageSymbols();
    // A configuration symbol may have ended the run already. That is no failure to start, but
    // standard input must not be watched any more.
    if (m_stopped)
        return true;
    if (m_options.readStandardInput) {
        m_inputNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_inputNotifier.get(), &QSocketNotifier::activated, this,
                &VirtualScanner::readStandardInput);
    }
    scheduleScan();
    return true;
}

// Does its work once; later calls return at once. Setting m_stopped first also keeps scheduleScan,
// unplug and plugIn from starting anything new, and stopping the timers keeps the port from coming
// back.
void VirtualScanner::stop(const QString &why)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_comebackTimer.stop();
    m_unplugTimer.stop();
    m_replugTimer.stop();
    // Read before closePort, after which the port would count as closed in either case.
    const bool hadPort = m_port.isOpen();
    closePort();
    line(QString(), hadPort ? QStringLiteral("port %1 removed: %2").arg(m_port.linkPath(), why)
                            : QStringLiteral("stopped: %1").arg(why));
    if (m_options.printState)
        printState();
}

// Handles a cable pulled by the timer or by a direct call. The port may be open, or away after an
// interface restart with the comeback timer running; if neither holds, the cable is out already.
void VirtualScanner::unplug()
{
    if (m_stopped)
        return;
    if (m_options.keyboard) {
        line(QString(), QStringLiteral("keyboard interface: no serial cable to pull or plug in"));
        return;
    }
    if (!m_port.isOpen() && !m_comebackTimer.isActive()) {
        line(QString(), QStringLiteral("the cable is out already"));
        return;
    }
    // The port away after 000603 would come back by itself; with the cable pulled it does not.
    m_comebackTimer.stop();
    closePort();
    QString comeback = QStringLiteral("SIGUSR2 plugs it back in");
    // Zero is a valid delay and brings the port back on the next pass of the event loop; a
    // negative value leaves the cable out until plugIn is called.
    if (m_options.replugAfterMs >= 0) {
        comeback = QStringLiteral("it comes back in %1 ms").arg(m_options.replugAfterMs);
        m_replugTimer.start(m_options.replugAfterMs);
    }
    line(QString(), QStringLiteral("cable pulled: port %1 gone; %2").arg(m_port.linkPath(), comeback));
}

// Also ends the wait after an interface restart early, since the port is closed then too. Both
// timers stop first, so neither can try to open a port that is open again.
void VirtualScanner::plugIn()
{
    if (m_stopped)
        return;
    if (m_options.keyboard) {
        line(QString(), QStringLiteral("keyboard interface: no serial cable to pull or plug in"));
        return;
    }
    if (m_port.isOpen()) {
        line(QString(), QStringLiteral("the cable is in already"));
        return;
    }
    m_replugTimer.stop();
    m_comebackTimer.stop();
    // The new path is set while the port is closed and stays in use for later openings.
    if (!m_options.replugLinkPath.isEmpty())
        m_port.setLinkPath(m_options.replugLinkPath);
    line(QString(), QStringLiteral("cable plugged in"));
    bringPortBack();
}

// The gap column is padded to nine characters so that the texts line up. Flushing after each line
// lets a reader of a pipe or file see events as they happen.
void VirtualScanner::line(const QString &gap, const QString &text)
{
    m_report << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  "
             << gap.leftJustified(9) << "  " << text << '\n';
    m_report.flush();
}

void VirtualScanner::printState()
{
    for (const QString &setting : m_model.describe())
        line(QString(), QLatin1String("state ") + setting);
}

// Starts each connection with an empty decoder and no program known. The read notifier stays off
// until programOpened turns it on, while the peer notifier, when the port offers a descriptor for
// it, watches for a program coming or going.
bool VirtualScanner::openPort(QString *error)
{
    if (!m_port.open(error))
        return false;
    m_decoder.reset();
    m_programHoldsPort = false;
    m_portNotifier = std::make_unique<QSocketNotifier>(m_port.scannerFd(), QSocketNotifier::Read);
    m_portNotifier->setEnabled(false);
    connect(m_portNotifier.get(), &QSocketNotifier::activated, this, &VirtualScanner::readPort);
    if (m_port.peerEventsFd() >= 0) {
        m_peerNotifier = std::make_unique<QSocketNotifier>(m_port.peerEventsFd(), QSocketNotifier::Read);
        connect(m_peerNotifier.get(), &QSocketNotifier::activated, this, &VirtualScanner::checkProgram);
    }
    line(QString(), QStringLiteral("port %1 -> %2 ready: connect the program to %3")
                        .arg(m_port.linkPath(), m_port.devicePath(), QFileInfo(m_port.linkPath()).fileName()));
    // A program may hold the port already, and no later event need announce that, so the state is
    // checked once by hand.
    checkProgram();
    return true;
}

// Used for every way the port goes away, and harmless when it is closed already. m_queue is left
// alone, so waiting codes go out after the port returns and a program opens it.
void VirtualScanner::closePort()
{
    // The notifiers go before the port is closed, because a QSocketNotifier must not watch a
    // descriptor that has been closed.
    m_portNotifier.reset();
    m_peerNotifier.reset();
    m_expireTimer.stop();
    m_scanTimer.stop();
    m_port.close();
    m_decoder.reset();
    m_programHoldsPort = false;
}

// Detects only the opening itself; a close is found by readPort, when the read reports that the
// program is gone.
void VirtualScanner::checkProgram()
{
    m_port.drainPeerEvents();
    if (m_port.isOpen() && !m_programHoldsPort && m_port.isHeldByProgram())
        programOpened();
    // What the program wrote before it closed the port is still read and decoded.
    readPort();
}

// Does one read per call. Handling the data can close the port, so it is checked again before the
// timer for a partial packet is set.
void VirtualScanner::readPort()
{
    if (!m_port.isOpen())
        return;
    QByteArray bytes;
    switch (m_port.read(&bytes)) {
    case VirtualSerialPort::ReadStatus::Data:
        handle(m_decoder.feed(bytes, stamp()));
        break;
    case VirtualSerialPort::ReadStatus::Nothing:
        break;
    case VirtualSerialPort::ReadStatus::ProgramGone:
        // A read may find no program when none was known to hold the port; only the change from
        // held to not held is reported.
        if (m_programHoldsPort)
            programClosed();
        break;
    }
    // Each further piece of a packet restarts the timer, which runs 20 ms past the longest pause
    // allowed inside a packet, so that the limit has clearly passed when expire is asked.
    if (m_port.isOpen() && m_decoder.hasPartialPacket())
        m_expireTimer.start(int(WireDecoder::MaxPauseInsidePacketMs) + 20);
}

void VirtualScanner::programOpened()
{
    m_programHoldsPort = true;
    // scheduleScan counts from this moment, giving the program a full pause before the first code.
    m_programOpenedAt = now();
    m_portNotifier->setEnabled(true);
    line(QString(), QStringLiteral("port opened by a program"));
    if (m_options.unplugAfterMs >= 0) {
        m_unplugTimer.start(m_options.unplugAfterMs);
        m_options.unplugAfterMs = -1; // once per run
    }
    scheduleScan();
}

// Unsent codes stay in the queue for the next program. The flag is cleared before the flush, and
// the packets that flush yields are still handled, so a last command written just before closing
// takes effect.
void VirtualScanner::programClosed()
{
    m_programHoldsPort = false;
    m_portNotifier->setEnabled(false);
    m_scanTimer.stop();
    handle(m_decoder.flush());
    line(QString(), QStringLiteral("port closed by the program"));
}

void VirtualScanner::expirePartialPacket()
{
    handle(m_decoder.expire(stamp()));
    if (m_port.isOpen() && m_decoder.hasPartialPacket())
        m_expireTimer.start(int(WireDecoder::MaxPauseInsidePacketMs) + 20);
}

// Works through the packets in order, as each command depends on the settings and sequence left by
// those before it. A malformed packet is reported but never reaches the model.
void VirtualScanner::handle(const QList<Packet> &packets)
{
    for (const Packet &packet : packets) {
        if (!m_port.isOpen())
            return; // the port went away after an interface command; the rest is lost with it
        const QString gap = gapText(packet.gapMs);
        if (packet.kind == Packet::Kind::Malformed) {
            line(gap, QStringLiteral("FAULT %1 [%2]").arg(packet.faults.join(QLatin1String("; ")),
                                                         hexBytes(packet.bytes)));
            continue;
        }
        // A gap too short, or within the reading jitter, after the preamble's or the command's line.
        QStringList lines;
        for (const QString &fault : packet.faults)
            lines << QStringLiteral("FAULT %1 [%2]").arg(fault, hexBytes(packet.bytes));
        if (!packet.gapNote.isEmpty())
            lines << QLatin1String("note ") + packet.gapNote;
        if (packet.kind == Packet::Kind::Preamble) {
            // A preamble marks a new send, so an unfinished sequence from the previous one ends
            // here and its note is shown on the same line.
            const QString note = m_model.beginSend().note;
            line(gap, note.isEmpty() ? QStringLiteral("preamble")
                                     : QStringLiteral("preamble -- %1").arg(note));
            for (const QString &extra : std::as_const(lines))
                line(QString(), extra);
            continue;
        }
        if (!applyCommand(gap, packet.text, CommandSource::Wire, lines))
            return;
    }
}

// Returns false only when the command ended the run. A restart returns true: handle then finds the
// port closed and drops its remaining packets, while readImageSymbols goes on with the next
// symbol.
bool VirtualScanner::applyCommand(const QString &gap, const QByteArray &text, CommandSource source,
                                  const QStringList &lines)
{
    const ScannerModel::Outcome outcome = m_model.apply(text);
    line(gap, QStringLiteral("command \"%1\" [%2] -- %3")
                  .arg(readableBytes(text), hexBytes(text), outcome.note));
    // From the wire, an unknown command is reported only as not modelled; from a symbol it counts
    // as a fault as well.
    if (source == CommandSource::Symbol && !outcome.known)
        line(QString(), QStringLiteral("FAULT the configuration symbol \"%1\" is no command this scanner knows")
                            .arg(readableBytes(text)));
    for (const QString &extra : lines)
        line(QString(), extra);
    if (outcome.changed && m_options.printState)
        printState();
    // With no port to lose, the keyboard case is decided first. A command that selects a serial
    // interface or restarts it, 000601 or 000603, ends the run here.
    if (m_options.keyboard) {
        // 000B0 and 000602 leave the scanner in the keyboard interface it is in.
        if (outcome.interface == ScannerModel::Interface::Unchanged || text == "000B0" || text == "000602")
            return true;
        stop(QStringLiteral("the scanner left the keyboard interface"));
        emit finished(0);
        return false;
    }
    if (outcome.interface == ScannerModel::Interface::Leaves) {
        stop(QStringLiteral("the scanner left serial mode"));
        emit finished(0);
        return false;
    }
    if (outcome.interface == ScannerModel::Interface::Restarts) {
        // closePort leaves the comeback timer alone. Starting it below begins the full wait, again
        // from the start if it was running.
        closePort();
        line(QString(), QStringLiteral("port %1 gone; it comes back in %2 ms")
                            .arg(m_port.linkPath())
                            .arg(m_comebackTimer.interval()));
        m_comebackTimer.start();
    }
    return true;
}

// Takes the symbols in order, so a configuration symbol affects the data symbols after it. In
// keyboard mode the data is typed at once; otherwise it is queued with its finished bytes.
void VirtualScanner::readImageSymbols()
{
    const QList<ImageSymbol> &symbols = m_options.imageSymbols;
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const ImageSymbol &symbol = symbols.at(i);
        const QString place = QStringLiteral("symbol %1").arg(i + 1);
        if (symbol.readerInit) {
            // A scanner takes the rest of a sheet only as long as it stays on its interface.
            if (!applyCommand(place, symbol.bytes, CommandSource::Symbol))
                return;
            continue;
        }
        if (symbol.tag.isEmpty()) {
            line(place, QStringLiteral("data %1 \"%2\" -- not a symbology vscan scans: not sent")
                            .arg(symbol.format, readableBytes(symbol.bytes)));
            continue;
        }
        // Formatted as it is read: a setting read after it does not change it.
        const ScanRequest request = parseScanLine(symbol.tag + ':' + symbol.bytes);
        line(place, QStringLiteral("data %1").arg(described(request)));
        const std::optional<QByteArray> bytes = formatScan(request);
        if (!bytes)
            continue;
        if (m_options.keyboard) {
            typeCode(request, *bytes);
        } else {
            m_queue.append({request, *bytes});
            if (!m_programHoldsPort)
                line(QString(), QStringLiteral("scan %1 waits until a program opens the port").arg(described(request)));
        }
    }
}

// Reports a code that is too short and returns nothing, so callers need only skip it.
std::optional<QByteArray> VirtualScanner::formatScan(const ScanRequest &request)
{
    const ScannerModel::ScanResult result = m_model.scan(request);
    if (!result.sent) {
        line(QString(), QStringLiteral("scan %1 held back: %2").arg(described(request), result.reason));
        return std::nullopt;
    }
    return result.bytes;
}

void VirtualScanner::typeCode(const ScanRequest &request, const QByteArray &bytes)
{
    // The line end a scanner sends on a serial line is the Enter key it presses on a keyboard.
    QByteArray keys = bytes;
    // Only the final line end becomes Enter; a CR or LF inside the code or its affixes stays in
    // the text.
    if (keys.endsWith("\r\n"))
        keys.chop(2);
    line(QString(), QStringLiteral("scan %1 typed \"%2\" and Enter").arg(described(request), readableBytes(keys)));
}

// If the port cannot be opened again the run ends with exit code 1, unlike the orderly endings in
// applyCommand, which give 0.
void VirtualScanner::bringPortBack()
{
    QString error;
    if (!openPort(&error)) {
        line(QString(), QStringLiteral("FAULT the port could not come back: %1").arg(error));
        stop(QStringLiteral("its port could not come back"));
        emit finished(1);
    }
}

void VirtualScanner::enqueue(const QByteArray &code)
{
    // The empty second value defers formatting to scanNext, so settings the program sends in the
    // meantime still apply to this code.
    m_queue.append({parseScanLine(code), std::nullopt});
    if (!m_programHoldsPort && !m_options.keyboard)
        line(QString(), QStringLiteral("scan %1 waits until a program opens the port")
                            .arg(described(m_queue.last().request)));
}

// Can be called after any change, since it does nothing while sending is impossible or a scan is
// already timed. An active timer is never moved, so new codes do not delay the one that is due.
void VirtualScanner::scheduleScan()
{
    if ((!m_programHoldsPort && !m_options.keyboard) || m_stopped || m_scanTimer.isActive())
        return;
    // The demo adds a sample only when nothing else waits, one at a time, and begins again at the
    // first after the last.
    if (m_queue.isEmpty() && m_options.demo) {
        m_queue.append({parseScanLine(DemoCodes[m_demoIndex]), std::nullopt});
        m_demoIndex = (m_demoIndex + 1) % int(std::size(DemoCodes));
    }
    if (m_queue.isEmpty())
        return;
    // The pause runs from the later of opening and last scan. With the program opened at 5000, the
    // last scan at 2000 and a pause of 1000, the next is due at 6000; at 5200 the timer gets 800.
    // An overdue scan gets 0.
    const qint64 due = std::max(m_programOpenedAt, m_lastScanAt) + m_options.everyMs;
    m_scanTimer.start(int(std::max<qint64>(0, due - now())));
}

void VirtualScanner::scanNext()
{
    if ((!m_programHoldsPort && !m_options.keyboard) || m_queue.isEmpty())
        return;
    const QueuedScan scan = m_queue.takeFirst();
    // Set before the outcome is known, so a code that is held back or cannot be written also uses
    // up its turn and its pause. It has left the queue and is not tried again.
    m_lastScanAt = now();
    // A code not formatted when it was read is formatted now; one held back is said so.
    const std::optional<QByteArray> bytes = scan.bytes ? scan.bytes : formatScan(scan.request);
    if (bytes && m_options.keyboard)
        typeCode(scan.request, *bytes);
    else if (bytes && m_port.write(*bytes))
        line(QString(), QStringLiteral("scan %1 sent \"%2\"").arg(described(scan.request), readableBytes(*bytes)));
    else if (bytes)
        line(QString(), QStringLiteral("FAULT scan %1 could not be written to the port").arg(described(scan.request)));
    scheduleScan();
}

// One read may bring several lines or part of one, so the bytes gather in m_inputBuffer and only
// complete lines are queued: "code39:AB" waits until "C" and a newline arrive.
void VirtualScanner::readStandardInput()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // These two errors mean nothing could be read just now; any other error is treated as the end
    // of input.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        // End of input: no more codes, but the port goes on being served.
        m_inputNotifier->setEnabled(false);
        // The added newline completes a last line that had none; if nothing was pending, it gives
        // an empty line, which is skipped.
        m_inputBuffer += '\n';
    } else {
        m_inputBuffer.append(buffer, n);
    }
    qsizetype end;
    while ((end = m_inputBuffer.indexOf('\n')) >= 0) {
        // Trimming also removes the CR of a CR LF line end, along with blanks around the code.
        const QByteArray code = m_inputBuffer.left(end).trimmed();
        m_inputBuffer.remove(0, end + 1);
        if (!code.isEmpty())
            enqueue(code);
    }
    scheduleScan();
}
