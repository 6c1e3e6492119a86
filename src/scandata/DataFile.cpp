#include "DataFile.h"

#include "FileKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Never wait in the open: a named pipe without a reader, or a device, would hold the program.
constexpr int WriteFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int CreateFlags = WriteFlags | O_CREAT | O_EXCL;
int openFile(const QByteArray &name, int flags) { return ::open(name.constData(), flags, 0666); }

// A new file is only safe once the folder entry naming it is on the disk too.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes the file this save created, unless the name has meanwhile come to mean another one.
void removeCreated(const QByteArray &name, int fd)
{
    struct stat ours {};
    struct stat named {};
    if (::fstat(fd, &ours) == 0 && ::stat(name.constData(), &named) == 0
        && ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
        ::unlink(name.constData());
}

} // namespace

DataFile::DataFile(QString folder) : m_folder(std::move(folder)) {}

QString DataFile::path() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(FileName));
}

std::optional<QString> DataFile::append(const QByteArray &block) const
{
    const QByteArray name = QFile::encodeName(path());
    // Decided before anything is opened: opening a device can act on it.
    struct stat there {};
    if (::stat(name.constData(), &there) == 0) {
        if (std::optional<QString> why = whyNotARegularFile(there.st_mode))
            return why;
    }

    bool created = false;
    int fd = openFile(name, WriteFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = openFile(name, CreateFlags);
        created = fd >= 0;
    }
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST && QFileInfo(path()).isSymLink())
            return tr("it is a link to a file that does not exist");
        return systemErrorText(error);
    }

    std::optional<QString> failure;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        failure = systemErrorText(errno);
    else
        failure = whyNotARegularFile(opened.st_mode); // the name changed since it was looked at
    const bool isOurFile = !failure;

    qint64 written = 0;
    while (!failure && written < block.size()) {
        // A short write leaves the reason to the next one, which then fails with it.
        const auto n = ::write(fd, block.constData() + written, size_t(block.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = systemErrorText(n < 0 ? errno : EIO);
        else
            written += n;
    }
    if (!failure) {
        // A signal caught meanwhile (the program ending) must not undo a whole block.
        int synced = 0;
        do
            synced = ::fsync(fd);
        while (synced != 0 && errno == EINTR);
        if (synced != 0)
            failure = systemErrorText(errno);
    }

    if (failure && isOurFile) {
        // Half a block would shift every later save; a file this save made goes again.
        if (created)
            removeCreated(name, fd);
        else if (written > 0 && ::ftruncate(fd, opened.st_size) != 0)
            failure = *failure + QLatin1String("; ") + systemErrorText(errno);
    }
    ::close(fd);
    if (!failure && created)
        syncFolder(m_folder);
    return failure;
}

std::optional<QString> DataFile::remove() const
{
    QFile file(path());
    if ((QFileInfo(file).exists() || QFileInfo(file).isSymLink()) && !file.remove())
        return file.errorString();
    return std::nullopt;
}

QByteArray dataFileBlock(const QByteArray &listBytes)
{
    QByteArray block = listBytes;
    if (block.endsWith('\n'))
        block.chop(1);
    block.append("\r\n");
    return block;
}

std::optional<QByteArray> typedListBytes(const QString &rawText)
{
    QByteArray bytes;
    bytes.reserve(rawText.size() + rawText.size() / 8);
    for (const QChar ch : rawText) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QLatin1Char('\n'))
            bytes.append("\r\n");
        else if (ch.unicode() <= 0xFF)
            bytes.append(char(ch.unicode()));
        else
            return std::nullopt;
    }
    return bytes;
}
