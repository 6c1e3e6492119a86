#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The scan data file DATA.TXT in one folder (the working folder in the program). Saves only ever
// append. Both operations open and close the file within the call; a failure comes back as the
// reason, for the caller to show.
class DataFile
{
public:
    static constexpr char FileName[] = "DATA.TXT";

    explicit DataFile(QString folder);

    QString path() const;

    // Appends the block and flushes it to the disk before returning, so a crash right after a
    // save loses nothing. Only a regular file is appended to, or created when there is none: a
    // folder, named pipe, device or socket of that name is refused unopened, and nothing in the
    // call waits. When the block cannot be written whole, the file is cut back to what it held
    // before, or removed when this call created it, and the reason is returned.
    std::optional<QString> append(const QByteArray &block) const;

    // Deletes the file. A file that is not there is nothing to do, not a failure.
    std::optional<QString> remove() const;

private:
    QString m_folder;
};
