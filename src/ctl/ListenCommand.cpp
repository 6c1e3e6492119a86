/*
 * Opens the port and prints each code that arrives on a line of its own. run() connects handlers
 * to the session, the reader watch and the termination signals, then hands control to the event
 * loop; whichever handler ends the loop sets the exit status. The handlers use locals of run() by
 * reference, so these have to live until the loop has returned.
 */
#include "ListenCommand.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortOpenMessage.h"
#include "PortPaths.h"
#include "ReaderWatch.h"
#include "ScanLines.h"
#include "ScannerSession.h"
#include "TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

const QCommandLineOption CountOption(QStringLiteral("count"),
                                     QStringLiteral("End after N codes."), QStringLiteral("N"));

// A code as one line: the scanner's line end and a suffix of CR or LF are not part of it.
QByteArray codeLine(QByteArrayView entry)
{
    // Only the ends are trimmed: "\r\nAB\rC\r" gives "AB\rC". An entry of nothing but line ends
    // becomes empty, which run() skips. The view is narrowed first and the bytes are copied once,
    // at the return.
    while (!entry.isEmpty() && (entry.back() == '\r' || entry.back() == '\n'))
        entry.chop(1);
    while (!entry.isEmpty() && (entry.front() == '\r' || entry.front() == '\n'))
        entry = entry.sliced(1);
    return entry.toByteArray();
}

} // namespace

ListenCommand::ListenCommand()
    : Command({"listen", "print the scanned codes", "",
               "Prints each code the scanner sends, one a line as soon as its carriage "
               "return arrives, without the carriage return and line feed. Ends after "
               "--count codes, on Ctrl-C (status 0), or when the port goes away (status "
               "69).",
               true, "[--count N]"})
{
}

void ListenCommand::addOptions(QCommandLineParser &parser) const
{
    parser.addOption(CountOption);
}

std::optional<QString> ListenCommand::readArguments(const QCommandLineParser &parser)
{
    if (std::optional<QString> refusal = noArguments(parser))
        return refusal;
    if (parser.isSet(CountOption)) {
        bool ok = false;
        const int count = parser.value(CountOption).toInt(&ok);
        // toInt() clears ok for text that is no whole number or does not fit an int; 0 and
        // negative numbers fail the second test. So m_count, once set, is at least 1, and unset it
        // means no limit.
        if (!ok || count < 1)
            return QStringLiteral("--count takes a number of codes from 1 on, not '%1'").arg(parser.value(CountOption));
        m_count = count;
    }
    return std::nullopt;
}

int ListenCommand::run() const
{
    ScannerSession session{PortEnumerator(deviceDirectory())};
    if (const std::optional<PortOpenFailure> failure = session.connectPort(portPath(port()))) {
        Output::message(QStringLiteral("cannot open the port: ") + portOpenMessage(*failure));
        return ExitStatus::Unavailable;
    }
    int printed = 0;
    QObject::connect(&session, &ScannerSession::entriesReceived, [&](const QByteArray &entries) {
        for (const QByteArrayView entry : splitEntries(entries)) {
            // exit() only asks the loop to end, so a further batch may still come in; this keeps
            // it from printing beyond the count.
            if (m_count && printed >= *m_count)
                return;
            const QByteArray code = codeLine(entry);
            // An empty code is neither printed nor counted towards --count.
            if (code.isEmpty())
                continue;
            if (!Output::line(code)) {
                // A reader that has ended is a normal end with status 0; any other failed write is
                // reported and gives its own status.
                QCoreApplication::exit(Output::readerGone() ? ExitStatus::Ok : Output::writeFailure());
                return;
            }
            // Counted after the line is written. With --count 2 the first code makes printed 1 and
            // the second makes it 2, which ends the run; entries left in the batch are not
            // printed.
            if (m_count && ++printed == *m_count) {
                QCoreApplication::exit(ExitStatus::Ok);
                return;
            }
        }
    });
    QObject::connect(&session, &ScannerSession::deviceLost, [&] {
        Output::message(QStringLiteral("the port %1 went away").arg(port()));
        QCoreApplication::exit(ExitStatus::Unavailable);
    });
    // A reader that has gone (| head -1) ends the run at once, not at the next code, which would
    // be taken from the scanner and lost.
    ReaderWatch reader;
    QObject::connect(&reader, &ReaderWatch::readerGone, [] { QCoreApplication::exit(ExitStatus::Ok); });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, [] { QCoreApplication::exit(ExitStatus::Ok); });
    // Switched on after the handlers are connected, so that codes reported from here on find the
    // one that prints them.
    session.setReceiving(true);
    const int status = QCoreApplication::exec();
    session.disconnectPort();
    return status;
}
