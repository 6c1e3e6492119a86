/*
 * Looks up the known settings of the scanner on the given port and writes them to standard output
 * as a profile.
 */
#include "ExportCommand.h"

#include "ExitStatus.h"
#include "Output.h"
#include "RecordReading.h"

ExportCommand::ExportCommand()
    : Command({"export", "write the known settings as a profile", "",
               "Writes the scanner's known settings as a profile to standard output, ready "
               "for 'varnoxctl apply'; what is not known is said in comments.",
               true})
{
}

std::optional<QString> ExportCommand::readArguments(const QCommandLineParser &parser)
{
    return noArguments(parser);
}

int ExportCommand::run() const
{
    int status = ExitStatus::Ok;
    // When there is no result, status holds the exit status for the reason, and it is returned as
    // it stands.
    const std::optional<KnownSettings> settings = knownSettingsOf(port(), status);
    if (!settings)
        return status;
    return writeStatus(Output::text(profileFromKnownSettings(*settings)));
}
