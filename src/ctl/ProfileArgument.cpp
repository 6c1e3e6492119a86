/*
 * Turns a profile into two parallel lists, the settings and their names, or into an exit status
 * whose reason has already been told.
 */
#include "ProfileArgument.h"

#include "ExitStatus.h"
#include "Output.h"
#include "ProfileFile.h"

ProfileArgument readProfileArgument(const QString &path)
{
    ProfileArgument read;
    const ProfileFile profile =
        readProfileFile(path, ProfileReading{.dashIsStandardInput = true, .oneSendPerLine = true});
    if (!profile.isGood()) {
        QString message = profile.error;
        // A refusal that is a sentence of its own ends with its full stop, not ".;".
        if (profile.badLine)
            message += message.endsWith(u'.') ? QStringLiteral(" Nothing was sent.") : QStringLiteral("; nothing was sent");
        Output::message(message);
        read.exitStatus = profile.badProfile ? ExitStatus::BadProfile : ExitStatus::NoInput;
        return read;
    }
    for (const ProfileLine &line : profile.lines) {
        read.settings.append(line.setting);
        read.names.append(QStringLiteral("line %1: %2").arg(line.number).arg(line.setting.text));
    }
    return read;
}
