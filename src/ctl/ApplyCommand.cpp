/*
 * Sends a profile's settings to one port in two stages. Parsing only stores the path; run reads
 * the file, and a status other than Ok ends it there, before sendSettings is reached.
 */
#include "ApplyCommand.h"

#include "ExitStatus.h"
#include "ProfileArgument.h"
#include "SettingsRun.h"

#include <QCommandLineParser>

ApplyCommand::ApplyCommand()
    : Command({"apply", "apply a profile to a scanner", "PROFILE",
               "Applies a profile: a text file of setting commands (send, prefix, suffix, "
               "min-length, cut, restore), one a "
               "line, without varnoxctl and --port (prefix 5A 2D, min-length code39 6, "
               "send 000603); # starts a comment, blank lines are skipped. The whole "
               "file is checked first: a bad line refuses the file, naming the line, "
               "and nothing is sent. Each line's send is reported as it is made.",
               true})
{
}

std::optional<QString> ApplyCommand::readArguments(const QCommandLineParser &parser)
{
    const QStringList positional = parser.positionalArguments();
    // The --port option and its value are not positional: "--port ttyUSB0 shop.txt" leaves one
    // word, the profile. None or several are refused alike.
    if (positional.size() != 1)
        return QStringLiteral("give one PROFILE");
    m_profilePath = positional.first();
    return std::nullopt;
}

int ApplyCommand::run() const
{
    const ProfileArgument profile = readProfileArgument(m_profilePath);
    if (profile.exitStatus != ExitStatus::Ok)
        return profile.exitStatus;
    // The result of the sending becomes the command's exit status.
    return sendSettings(port(), profile.settings, profile.names);
}
