#include "CommandCatalogue.h"

#include "FileKinds.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

// Steps over the delimiter at pos (a comma or one line end, CR LF counting as one).
qsizetype skipDelimiter(const QByteArray &bytes, qsizetype pos)
{
    if (pos >= bytes.size())
        return pos;
    if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

qsizetype findDelimiter(const QByteArray &bytes, qsizetype pos)
{
    while (pos < bytes.size() && bytes[pos] != ',' && bytes[pos] != '\r' && bytes[pos] != '\n')
        ++pos;
    return pos;
}

// A file saved as UTF-8 by an editor may start with a byte-order mark; it belongs to no item.
qsizetype firstItemStart(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

struct ItemSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The item that starts at pos; pos moves onto the delimiter that ends it (the end of the bytes
// when none does).
ItemSpan nextItem(const QByteArray &bytes, qsizetype &pos)
{
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t'))
        ++pos;
    if (pos < bytes.size() && bytes[pos] == '"') {
        qsizetype close = bytes.indexOf('"', pos + 1);
        if (close < 0)
            close = bytes.size();
        const ItemSpan item{pos + 1, close};
        pos = findDelimiter(bytes, qMin(close + 1, bytes.size()));
        return item;
    }
    const ItemSpan item{pos, findDelimiter(bytes, pos)};
    pos = item.end;
    return item;
}

// Where the bytes of the first maxItems items end, counting only items a delimiter has ended;
// nothing when fewer are complete (more bytes may complete them). lastComplete is where the last
// complete item ends either way.
std::optional<qsizetype> itemsEnd(const QByteArray &bytes, int maxItems, qsizetype &lastComplete)
{
    qsizetype pos = firstItemStart(bytes);
    lastComplete = 0;
    for (int items = 0; items < maxItems; ++items) {
        if (pos >= bytes.size())
            return std::nullopt;
        nextItem(bytes, pos);
        if (pos >= bytes.size())
            return std::nullopt;
        pos = skipDelimiter(bytes, pos);
        lastComplete = pos;
    }
    return pos;
}

// The kernel's own files (/proc, /sys) look regular but are made as they are opened and read:
// some wait for news, some take away what they give. statfs or fstatfs tells where a file lies.
template <typename Where, typename StatFs>
std::optional<QString> kernelFile(Where where, StatFs statFs)
{
#ifdef Q_OS_LINUX
    struct statfs system {};
    if (statFs(where, &system) == 0
        && (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))
        return CatalogueFile::tr("it is one of the system's own files, not a text file");
#else
    Q_UNUSED(where)
    Q_UNUSED(statFs)
#endif
    return std::nullopt;
}

// Whether a file read up to the limit has nothing after it.
bool endsHere(int fd)
{
    char next = 0;
    ssize_t n = 0;
    do
        n = ::read(fd, &next, 1);
    while (n < 0 && errno == EINTR);
    return n == 0;
}

CatalogueFile refused(const QString &reason)
{
    return {{}, CatalogueFile::tr("%1 was not read: %2.")
                    .arg(QString::fromLatin1(CommandCatalogueFileName), reason)};
}

} // namespace

QList<CatalogueRow> readCommandCatalogue(const QByteArray &bytes, int maxItems)
{
    QList<CatalogueRow> rows;
    qsizetype pos = firstItemStart(bytes);
    while (pos < bytes.size() && rows.size() < maxItems) {
        const ItemSpan span = nextItem(bytes, pos);
        const QByteArray item = bytes.mid(span.begin, span.end - span.begin);
        pos = skipDelimiter(bytes, pos);
        const qsizetype semicolon = item.indexOf(';');
        rows.append(semicolon < 0
                        ? CatalogueRow{}
                        : CatalogueRow{true, item.left(semicolon), item.mid(semicolon + 1)});
    }
    return rows;
}

CatalogueFile readCatalogueFile(const QString &path, int maxItems, qsizetype maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Decided before anything is opened: opening a named pipe or a device can wait, or act on it.
    struct stat there {};
    if (::stat(name.constData(), &there) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {}; // no catalogue: the grid stays empty
        return refused(systemErrorText(errno));
    }
    if (std::optional<QString> why = whyNotARegularFile(there.st_mode))
        return refused(*why);
    if (std::optional<QString> why = kernelFile(name.constData(), ::statfs))
        return refused(*why);

    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refused(systemErrorText(errno));
    struct stat opened {};
    std::optional<QString> failure;
    if (::fstat(fd, &opened) != 0)
        failure = systemErrorText(errno);
    else if (!(failure = whyNotARegularFile(opened.st_mode))) // the name changed since it was looked at
        failure = kernelFile(fd, ::fstatfs);

    // Read in growing pieces, each time checking whether the items needed are all there, so a
    // large file is read no further than they go.
    QByteArray bytes;
    QString cutShort;
    qsizetype piece = 64 * 1024;
    bool atEnd = false;
    while (!failure && !atEnd && bytes.size() < maxBytes) {
        const qsizetype start = bytes.size();
        const qsizetype want = qMin(piece, maxBytes - start);
        bytes.resize(start + want);
        qsizetype got = 0;
        while (got < want) {
            const auto n = ::read(fd, bytes.data() + start + got, size_t(want - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failure = errno == EAGAIN || errno == EWOULDBLOCK
                    ? CatalogueFile::tr("it gives its text only as it comes, not as a file does")
                    : systemErrorText(errno);
                break;
            }
            if (n == 0) {
                atEnd = true;
                break;
            }
            got += n;
        }
        bytes.resize(start + got);
        qsizetype lastComplete = 0;
        if (const std::optional<qsizetype> end = itemsEnd(bytes, maxItems, lastComplete)) {
            bytes.truncate(*end);
            atEnd = true;
        } else if (!atEnd && bytes.size() >= maxBytes && !endsHere(fd)) {
            // An item cut by the limit could send half a command: only whole items are kept.
            bytes.truncate(lastComplete);
            cutShort = CatalogueFile::tr("%1 was read only as far as its first %2 MB; the settings "
                                         "after that are left out.")
                           .arg(QString::fromLatin1(CommandCatalogueFileName))
                           .arg(maxBytes / (1024 * 1024));
            break;
        }
        piece *= 2;
    }
    ::close(fd);
    if (failure)
        return refused(*failure);
    return {bytes, cutShort};
}
