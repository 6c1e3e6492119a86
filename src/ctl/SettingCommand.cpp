/*
 * Serves all the setting commands with one class: a table row supplies the words, and the
 * command's name selects its options and the way its arguments are read. readArguments must have
 * succeeded before run, which dereferences m_setting without a check.
 */
#include "SettingCommand.h"

#include "SettingsRun.h"

namespace {

// A row without options of its own, such as cut, leaves out the last field, which then takes its
// default.
const Command::Words SettingRows[] = {
    {"send", "send decoder commands", "COMMAND...",
     "Sends decoder commands in one send: the preamble, then each command's frame 200 ms after the "
     "packet before it. The catalogue's notations 0217@[STX], 0212@\\r, 0213@\\r\\n, 0212@<TAB> and "
     "0211@[ETX] become their control characters. 000B0, 000602 and 000601 take the scanner off "
     "the serial line and are refused without --yes. After 000603 the scanner restarts its line; "
     "the command waits until the port is back.",
     true, "[--yes]"},
    {"prefix", "set the prefix", "HEX...|none",
     "Sets the prefix: one to six characters, each given as a two-digit hexadecimal code from 01 "
     "to 7F (5A 2D is \"Z-\"), sent as the prefix window sends them. none, or --clear, leaves no "
     "prefix at all.",
     true, "[--clear]"},
    {"suffix", "set the suffix", "HEX...|none",
     "Sets the suffix: one to six characters, each given as a two-digit hexadecimal code from 01 "
     "to 7F (0D is a carriage return), sent as the suffix window sends them. none, or --clear, "
     "leaves no suffix at all.",
     true, "[--clear]"},
    {"min-length", "set a minimum code length", "SYMBOLOGY N",
     "Sets the minimum code length N (1 to 99) of a symbology: \"Code 39\", Code128, \"Code 93\", "
     "Codabar, ITF-25, Industrial-25, Matrix-25, Standard-25, MSI_plessey, Plessey (case does not "
     "count), or the short forms code39, code128, code93, codabar, itf25, industrial25, matrix25, "
     "standard25, msi, plessey.",
     true},
    {"cut", "cut digits from every code", "front|back N",
     "Cuts N digits (1 to 99) from the front or the back of every code the scanner reads.", true},
    {"restore", "send codes whole again", "", "Gives back the complete codes: nothing is cut any more.", true},
};

} // namespace

std::span<const Command::Words> SettingCommand::rows()
{
    // The span points into the static table and copies nothing, so it stays valid after the call.
    return SettingRows;
}

void SettingCommand::addOptions(QCommandLineParser &parser) const
{
    addSettingOptions(parser, name());
}

std::optional<QString> SettingCommand::readArguments(const QCommandLineParser &parser)
{
    const SettingOrRefusal setting = settingFromParser(name(), parser);
    if (!setting.setting)
        return setting.refusal;
    // A setting that parsed well can still be refused here. m_setting is filled only after both
    // checks, and no port has been opened by then, so a refusal leaves the scanner untouched.
    if (const std::optional<QString> refusal = lineChangeRefusal(*setting.setting))
        return refusal;
    m_setting = setting.setting;
    return std::nullopt;
}

int SettingCommand::run() const
{
    return sendSettings(port(), {*m_setting}, {});
}
