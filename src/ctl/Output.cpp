#include "Output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

bool s_readerGone = false;

bool writeAll(const QByteArray &bytes)
{
    // Ignored once, before the first write: a closed pipe then gives EPIPE instead of a signal.
    static const bool pipeSignalIgnored = (std::signal(SIGPIPE, SIG_IGN), true);
    Q_UNUSED(pipeSignalIgnored);
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout)
                             == size_t(bytes.size())
                         && std::fflush(stdout) == 0;
    if (!written) {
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
    std::fputs(bytes.constData(), stderr);
    std::fflush(stderr);
}

bool Output::readerGone()
{
    return s_readerGone;
}
