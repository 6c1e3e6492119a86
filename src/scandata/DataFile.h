#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

// The scan data file DATA.TXT in one folder. Saves only ever append; each call opens and closes the
// file, and a failure comes back as the reason, for the caller to show.
class DataFile
{
    Q_DECLARE_TR_FUNCTIONS(DataFile)

public:
    static constexpr char FileName[] = "DATA.TXT";

    explicit DataFile(QString folder);

    QString path() const;

    // Appends the block and flushes it to the disk before returning. Only a regular file is
    // appended to or created: anything else of that name is refused unopened, and nothing waits.
    // A block not written whole is taken back (the file cut to its old size, or removed if new).
    std::optional<QString> append(const QByteArray &block) const;

    // Deletes the file; one that is not there is no failure.
    std::optional<QString> remove() const;

private:
    QString m_folder;
};

// The block one save appends: the list's bytes and CR LF. A final line feed is left out so that it
// is not doubled; any other final character is a code's last and stays.
QByteArray dataFileBlock(const QByteArray &listBytes);

// An editable list's text (QTextDocument raw text) as DATA.TXT bytes: every line break CR LF,
// every other character one Latin-1 byte. Empty when a character has no Latin-1 byte.
std::optional<QByteArray> typedListBytes(const QString &rawText);
