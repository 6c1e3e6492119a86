#pragma once

#include "ImageSymbols.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

struct Options
{
    static constexpr int DefaultEveryMs = 1000;
    static constexpr int DefaultDemoEveryMs = 3000;
    static constexpr int DefaultReturnAfterMs = 1000;

    QString linkPath = QStringLiteral("/dev/ttyVSCAN0");
    QByteArrayList scans;   // the --scan values, then the lines of each --scan-file
    int everyMs = DefaultEveryMs;
    int returnAfterMs = DefaultReturnAfterMs; // the port's absence after 000603
    int unplugAfterMs = -1;  // the cable pulled this long after a program first opens the port
    int replugAfterMs = -1;  // a pulled cable goes back in after this long; -1: on SIGUSR2
    QString replugLinkPath;  // where the port comes back after a pull; empty: where it was
    // The symbols of the --read-image pictures, each picture's top to bottom, in the order given.
    QList<vscan::ImageSymbol> imageSymbols;
    bool keyboard = false;   // the keyboard interface: no port, codes are typed
    bool demo = false;
    bool printState = false;
    bool readStandardInput = true;
};

// The command line's verdict: run with the options, or end at once with the exit code, printing the
// text (help on standard output, an error on standard error).
struct ParsedCommandLine
{
    Options options;
    bool run = true;
    int exitCode = 0;
    QString output;
    QString error;
};

ParsedCommandLine parseCommandLine(const QStringList &arguments);
QString helpText();
