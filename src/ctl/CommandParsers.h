#pragma once

#include "SettingCommands.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command line: "varnoxctl COMMAND [options] [arguments]", one QCommandLineParser per command.
// Nothing here touches a port; main() runs what an Invocation asks for.

struct Invocation
{
    QString command; // empty when the program's own --help was asked for
    // Set when the program is to end at once: help on standard output with status 0, or a
    // usage error on standard error with status 64.
    std::optional<int> exitStatus;
    QString output;
    QString error;

    QString port;
    QString serial; // history --serial
    bool json = false;
    bool each = false;
    std::optional<int> count;
    QString profilePath;
    std::optional<Setting> setting; // for the setting commands
};

Invocation parseInvocation(const QStringList &arguments);

QString programHelp();

// Why a setting cannot go out over the serial line as one send: a command after 000603 or an
// interface command would be lost with the line, which the scanner restarts or leaves once it has
// that command. Nothing when it can.
std::optional<QString> lineChangeRefusal(const Setting &setting);

// The folder whose tty links are listed as ports: VARNOX_DEVICE_DIR, else the system's (/dev).
QString deviceDirectory();
// What --port names, taken as it is: an entry of the device folder (ttyACM0, serial/by-id/...), or
// a path. The windows' rule that reads a typed name by its tail (abcTA1 as ttyTA1) is not applied.
QString portPath(const QString &portName);
