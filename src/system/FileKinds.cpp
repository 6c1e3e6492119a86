/*
 * Turns what the platform layer deals in (file kinds, error numbers, 8-bit paths) into Qt strings
 * and back. The encodings differ by system, so text and paths cross between the two here.
 */
#include "FileKinds.h"

#include <QCoreApplication>
#include <QFile>

std::optional<QString> whyNotARegularFile(platform::FileKind kind)
{
    // A free function has no tr() of its own, so the translation context is named by hand.
    const auto tr = [](const char *text) { return QCoreApplication::translate("FileKinds", text); };
    switch (kind) {
    case platform::FileKind::Regular:
        return std::nullopt;
    case platform::FileKind::Missing:
        return tr("it does not exist");
    case platform::FileKind::Folder:
        return tr("it is a folder, not a file");
    case platform::FileKind::Device:
        return tr("it is a device, not a file");
    case platform::FileKind::Pipe:
        return tr("it is a named pipe, not a file");
    case platform::FileKind::Socket:
        return tr("it is a socket, not a file");
    case platform::FileKind::SystemFile:
        return tr("it is one of the system's own files, not a text file");
    case platform::FileKind::Other:
        // Shares the general wording below, which also answers a value outside the enumeration.
        break;
    }
    return tr("it is not a regular file");
}

QString systemErrorText(int error)
{
#ifdef Q_OS_WIN
    return QString::fromStdString(platform::errorText(error));
#else
    // strerror() answers in the locale's encoding, unlike the Windows half, which gives UTF-8.
    return QString::fromLocal8Bit(platform::errorText(error));
#endif
}

std::string platformPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toStdString(); // UTF-8, which the Windows half widens
#else
    return QFile::encodeName(path).toStdString();
#endif
}
