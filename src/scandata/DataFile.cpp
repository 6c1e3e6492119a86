/*
 * Turns a list into DATA.TXT bytes and appends them to the file, or deletes it. Typed text goes
 * through typedListBytes, dataFileBlock, then append; both file operations return nothing on
 * success and a reason otherwise.
 */
#include "DataFile.h"

#include "FileKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DataFile::DataFile(QString folder) : m_folder(std::move(folder)) {}

QString DataFile::path() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(FileName));
}

std::optional<QString> DataFile::append(const QByteArray &block) const
{
    const platform::Appended appended =
        platform::appendDurably(platformPath(path()), block.constData(), std::size_t(block.size()));
    if (std::optional<QString> why = whyNotARegularFile(appended.refused))
        return why;
    if (appended.danglingLink)
        return tr("it is a link to a file that does not exist");
    if (appended.error == 0)
        return std::nullopt;
    QString why = systemErrorText(appended.error);
    // Set when taking back a partly written block failed as well; both reasons are then returned
    // together.
    if (appended.undoError != 0)
        why += QLatin1String("; ") + systemErrorText(appended.undoError);
    return why;
}

std::optional<QString> DataFile::remove() const
{
    QFile file(path());
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to delete
    // that too.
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
    // The extra eighth is for breaks that grow to two bytes: 80 characters reserve 90, enough for
    // ten breaks.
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
