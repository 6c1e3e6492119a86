/*
 * Turns the reason a port did not open into text for a terminal. Reasons whose advice has to
 * differ on a command line have their own case; the others fall back on describePortOpenFailure.
 * What the failure's detail holds depends on the reason: the program that has the port for
 * HeldByOther, the device folder for OutsideDeviceFolder.
 */
#include "PortOpenMessage.h"

// The windows' texts tell the user to choose from their port list and connect again; a script's
// user has neither, so those reasons are told in the command line's own words.
QString portOpenMessage(const PortOpenFailure &failure)
{
    const QString &device = failure.device;
    switch (failure.reason) {
    case PortOpenFailure::Reason::NoSuchPort:
        return QStringLiteral("The port %1 does not exist. The scanner may have been unplugged, "
                              "or it may have come back under another name: 'varnoxctl ports' "
                              "lists the ports.")
            .arg(device);
    case PortOpenFailure::Reason::HeldByOther:
        // An empty detail means that no holder could be named, so the text offers the possible
        // causes instead.
        if (failure.detail.isEmpty())
            return QStringLiteral("The port %1 is in use, though no program of yours has it open: "
                                  "a program of another user may hold it, or a program that ended "
                                  "without releasing it may have left it reserved. End that "
                                  "program, or unplug the scanner and plug it in again, and run "
                                  "the command again.")
                .arg(device);
        return QStringLiteral("The port %1 is in use by another program: %2. End that program, or "
                              "let it release the port, and run the command again.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::NotSerialPort:
        return QStringLiteral("%1 is not a serial port: 'varnoxctl ports' lists the ports.").arg(device);
    case PortOpenFailure::Reason::OutsideDeviceFolder:
        // One arg call fills both places of %2 and leaves a percent sign in the device path alone.
        return QStringLiteral("%1 is not in the device folder %2: give a name that 'varnoxctl "
                              "ports' lists, or the path of a port in %2.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::SystemConsole:
        return QStringLiteral("%1 is the system console: the system writes its messages there, so "
                              "it cannot serve the scanner. Give another port.")
            .arg(device);
    // PermissionDenied, for one, has no case here and takes the shared text below.
    default:
        break;
    }
    return describePortOpenFailure(failure);
}
