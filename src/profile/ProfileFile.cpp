#include "ProfileFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Far more than any real profile; a larger file is a mistake, not a profile.
constexpr qint64 MaxProfileBytes = 1 << 20;

// The first line that cannot go out as one send refuses the profile as a bad line does.
void refuseLineChanges(ProfileOrRefusal &profile)
{
    for (const ProfileLine &line : profile.lines) {
        if (const std::optional<QString> refusal = lineChangeRefusal(line.setting)) {
            profile = {{}, line.number, *refusal};
            return;
        }
    }
}

} // namespace

ProfileFile readProfileFile(const QString &path, ProfileReading reading)
{
    ProfileFile result;
    QFile file;
    const bool fromInput = reading.dashIsStandardInput && path == u"-";
    const QString shown = fromInput ? QStringLiteral("standard input") : path;
    const bool opened = fromInput ? file.open(stdin, QIODevice::ReadOnly)
                                  : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        result.error = QStringLiteral("cannot read the profile %1: %2").arg(shown, file.errorString());
        return result;
    }
    if (!fromInput)
        result.modified = QFileInfo(file).lastModified();
    QByteArray text;
    // A pipe hands its text over in pieces; read until its end or past the limit.
    while (text.size() <= MaxProfileBytes) {
        const QByteArray piece = file.read(MaxProfileBytes + 1 - text.size());
        if (piece.isEmpty())
            break;
        text += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("cannot read the profile %1: %2").arg(shown, file.errorString());
        return result;
    }
    result.badProfile = true;
    if (text.size() > MaxProfileBytes) {
        result.error = QStringLiteral("%1: a profile is at most %2 bytes long").arg(shown).arg(MaxProfileBytes);
        return result;
    }
    ProfileOrRefusal profile = parseProfile(text);
    if (reading.oneSendPerLine)
        refuseLineChanges(profile);
    if (profile.isRefused()) {
        result.badLine = profile.badLine;
        result.error = QStringLiteral("%1:%2: %3").arg(shown).arg(profile.badLine).arg(profile.refusal);
        return result;
    }
    if (profile.lines.isEmpty()) {
        result.error = QStringLiteral("%1: the profile sets nothing").arg(shown);
        return result;
    }
    result.badProfile = false;
    result.lines = profile.lines;
    return result;
}
