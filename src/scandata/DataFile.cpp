#include "DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool syncToDisk(int fd)
{
#ifdef Q_OS_WIN
    return ::_commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

// A new file is only safe once the folder entry naming it is on the disk too.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

DataFile::DataFile(QString folder) : m_folder(std::move(folder)) {}

QString DataFile::path() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(FileName));
}

std::optional<QString> DataFile::append(const QByteArray &block) const
{
    QFile file(path());
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 sizeBefore = file.size();

    std::optional<QString> failure;
    qint64 written = 0;
    while (written < block.size()) {
        // A short write leaves the reason to the next one, which then fails with it.
        const qint64 n = file.write(block.constData() + written, block.size() - written);
        if (n <= 0) {
            failure = file.errorString();
            break;
        }
        written += n;
    }
    if (!failure && !syncToDisk(file.handle()))
        failure = QString::fromLocal8Bit(std::strerror(errno));
    if (failure) {
        // Half a block would shift every later save; leave the file as it was.
        if (written > 0)
            file.resize(sizeBefore);
        file.close();
        return failure;
    }
    file.close();
    if (!existed)
        syncFolder(m_folder);
    return std::nullopt;
}

std::optional<QString> DataFile::remove() const
{
    QFile file(path());
    if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
        return std::nullopt;
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}
