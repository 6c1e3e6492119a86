/*
 * Answers a lone help or version request as plain text and ends with its status; with other
 * arguments it builds the window and returns what the event loop returns.
 */
#include "RIC.h"
#include "Startup.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char ProgramHelp[] =
    "Usage: varnox-manager [options]\n"
    "\n"
    "Sets up and reads a handheld barcode scanner attached as a serial port (9600 bit/s, 8N1):\n"
    "choose its port and press Connect, then read its codes in the scan data window, keep them in\n"
    "DATA.TXT, and change the decoder's settings (prefix and suffix, code lengths, digits cut, any\n"
    "decoder command) in its windows. The same settings can be sent from a script with varnoxctl.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Shows this help.\n"
    "  --version      Prints the version.\n"
    "Qt's own options (-platform, -display) are taken as every Qt program takes them.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM  where the windows are shown, as for any Qt\n"
    "                                             program.\n";

// --help and --version answered before anything needs a display; nothing when neither is asked.
std::optional<int> answerInformationOption(int argc, char *argv[])
{
    // Just one argument counts: with -h -platform offscreen, argc is 4 and the whole line is left
    // to Qt.
    if (argc != 2)
        return std::nullopt;
    const char *text = nullptr;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        text = ProgramHelp;
    else if (std::strcmp(argv[1], "--version") == 0)
        text = "varnox-manager " VARNOX_VERSION "\n";
    if (!text)
        return std::nullopt;
    // fputs may only fill the buffer, so a full disk can show up first at fflush; both must
    // succeed.
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written)
        std::fputs("varnox-manager: cannot write to standard output\n", stderr);
    // 74 is the status varnoxctl uses too for results that could not be written.
    return written ? 0 : 74;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = answerInformationOption(argc, argv))
        return *status;
    prepareDisplayConnection();
    QApplication app(argc, argv);
    // Declared after app, so it is destroyed before it: widgets must not outlive the QApplication.
    const std::unique_ptr<RIC> window = startProgram();
    endOnTerminationSignals(*window);
    return app.exec();
}
