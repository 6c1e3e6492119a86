/*
 * Reads a profile from disk and parses it, reporting through one result: either the lines or an
 * error text. badProfile tells a file whose content was refused from one that could not be opened.
 */
#include "ProfileFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Far more than any real profile; a larger file is a mistake, not a profile.
constexpr qint64 MaxProfileBytes = 1 << 20;

} // namespace

ProfileFile readProfileFile(const QString &path)
{
    ProfileFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read the profile %1: %2").arg(path, file.errorString());
        return result;
    }
    result.modified = QFileInfo(file).lastModified();
    // Set in advance so that each early return below carries it; cleared only when the profile has
    // lines.
    result.badProfile = true;
    // One byte beyond the limit is enough to notice a larger file without reading it whole.
    const QByteArray text = file.read(MaxProfileBytes + 1);
    if (text.size() > MaxProfileBytes) {
        result.error = QStringLiteral("%1: a profile is at most %2 bytes long").arg(path).arg(MaxProfileBytes);
        return result;
    }
    const ProfileOrRefusal profile = parseProfile(text);
    if (profile.isRefused()) {
        result.error = QStringLiteral("%1:%2: %3").arg(path).arg(profile.badLine).arg(profile.refusal);
        return result;
    }
    if (profile.lines.isEmpty()) {
        result.error = QStringLiteral("%1: the profile sets nothing").arg(path);
        return result;
    }
    result.badProfile = false;
    result.lines = profile.lines;
    return result;
}
