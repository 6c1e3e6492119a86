/*
 * Sends results to standard output and messages to standard error, keeping the errno of a failed
 * write so callers can tell a closed pipe from other failures.
 */
#include "Output.h"

#include "ExitStatus.h"
#include "FileKinds.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

bool s_readerGone = false;
int s_lastError = 0;

bool writeAll(const QByteArray &bytes)
{
    // Ignored once, before the first write: a closed pipe then gives EPIPE instead of a signal.
    static const bool pipeSignalIgnored = (std::signal(SIGPIPE, SIG_IGN), true);
    Q_UNUSED(pipeSignalIgnored);
    // A failure that sets no errno is then stored as 0, which writeFailure() words as "the write
    // failed".
    errno = 0;
    // Flushed on each call, so a piped reader gets a line at once and a failure shows here.
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout)
                             == size_t(bytes.size())
                         && std::fflush(stdout) == 0;
    if (!written) {
        s_lastError = errno;
        s_readerGone = errno == EPIPE;
        std::clearerr(stdout);
    }
    return written;
}

} // namespace

bool Output::line(const QByteArray &text)
{
    return writeAll(text + '\n');
}

bool Output::text(const QByteArray &text)
{
    return writeAll(text);
}

void Output::message(const QString &text)
{
    QByteArray bytes = QByteArrayLiteral("varnoxctl: ") + text.toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool Output::readerGone()
{
    return s_readerGone;
}

int Output::writeFailure(int error)
{
    // runProvision() passes EPIPE when ReaderWatch, not a write, found the reader gone.
    const int shown = error ? error : s_lastError;
    message(QStringLiteral("cannot write to standard output: %1")
                .arg(shown ? systemErrorText(shown) : QStringLiteral("the write failed")));
    return ExitStatus::IoError;
}
