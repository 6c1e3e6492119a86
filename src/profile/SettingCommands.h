#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// The settings a script gives by name, turned into the command lists the windows send for them,
// with the same pauses: one place per frame, an empty place only pauses.
struct Setting
{
    QString text; // the setting as given, "prefix 5A 2D", for reports
    QList<std::optional<QByteArray>> commands;
    bool reopens = false;   // holds "000603": the scanner restarts its line, the port comes back
    bool handsOver = false; // holds an interface command: the scanner leaves the serial line
};

struct SettingOrRefusal
{
    std::optional<Setting> setting;
    QString refusal; // why the words make no setting; empty when setting is set
};

// The commands that set something, in the order --help lists them.
const QStringList &settingCommandNames();
bool isSettingCommand(const QString &name);

// The setting of a command name and its arguments (the words after it, options taken out):
//   prefix HEX... / suffix HEX...    one to six character codes 01 to 7F, one or two hex digits;
//                                     none (or --clear) for no characters
//   min-length SYMBOLOGY N            a symbology of the length window by name or short form
//   cut front|back N                  N 1 to 99
//   restore
//   send COMMAND...                   one send; the catalogue's notations become control
//                                     characters; interface commands only when confirmed
SettingOrRefusal settingFromArguments(const QString &command, const QStringList &arguments,
                                      bool confirmed);

// Why a setting cannot go out over the serial line as one send: a command after 000603 or an
// interface command would be lost with the line, which the scanner restarts or leaves once it has
// that command. Nothing when it can. A setup sheet's lines are scanned one by one and keep them.
std::optional<QString> lineChangeRefusal(const Setting &setting);

// The options a setting command takes besides --port and --help (send's --yes, prefix's and
// suffix's --clear), added to the
// command line's parser and to a profile line's alike.
void addSettingOptions(QCommandLineParser &parser, const QString &command);

// The setting of a command whose words the parser holds, its options set up by addSettingOptions.
SettingOrRefusal settingFromParser(const QString &command, const QCommandLineParser &parser);

// A profile line's words: a setting command and its arguments, as on the command line but
// without --port or --help.
SettingOrRefusal settingFromWords(const QStringList &words);

// The position in SymbologyCodeTable of a symbology named as the length window names it or by a
// short form (code39, code128, itf25, msi), case and blanks, '-' and '_' not counting.
std::optional<qsizetype> symbologyIndex(const QString &name);

// Command texts as a person reads them: printable characters as they are, others as <HH>.
QString readableCommands(const QList<std::optional<QByteArray>> &commands);
