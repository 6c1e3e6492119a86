#include "FileKinds.h"

#include <QCoreApplication>

#include <cstring>
#include <sys/stat.h>

std::optional<QString> whyNotARegularFile(mode_t mode)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("FileKinds", text); };
    switch (mode & S_IFMT) {
    case S_IFREG:
        return std::nullopt;
    case S_IFDIR:
        return tr("it is a folder, not a file");
    case S_IFCHR:
    case S_IFBLK:
        return tr("it is a device, not a file");
    case S_IFIFO:
        return tr("it is a named pipe, not a file");
    case S_IFSOCK:
        return tr("it is a socket, not a file");
    }
    return tr("it is not a regular file");
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
