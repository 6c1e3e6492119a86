/*
 * Turns a failed attempt to open a port into the text for the user; the caller puts its own words
 * before it and writes it out. The reason picks the text, and it also decides what the failure's
 * detail means: a group, the programs holding the port, the device folder, or the complete
 * message.
 */
#include "PortOpenMessage.h"

#include "DeviceKind.h"

// A script's user has no port list to choose from and no Connect to press, so the advice names
// 'varnoxctl ports' and running the command again; what needs neither is told as the windows tell it.
QString portOpenMessage(const PortOpenFailure &failure)
{
    const QString &device = failure.device;
    // There is no default label, so a compiler that warns of unhandled enumerators points here
    // when a reason is added. Until it has a case, such a reason would be told by its detail
    // alone.
    switch (failure.reason) {
    case PortOpenFailure::Reason::NoSuchPort:
        return QStringLiteral("The port %1 does not exist. The scanner may have been unplugged, "
                              "or it may have come back under another name: 'varnoxctl ports' "
                              "lists the ports.")
            .arg(device);
    case PortOpenFailure::Reason::PermissionDenied:
        // Without a group to name, the usermod advice cannot be given, so the user is sent to the
        // administrator.
        if (failure.detail.isEmpty())
            return QStringLiteral("You are not allowed to use the port %1. Ask the administrator of "
                                  "this computer for access to it.")
                .arg(device);
        // arg() fills every place with the same number, so the group appears both in the sentence
        // and in the command. All three texts go in with one call: with chained calls, a "%2"
        // inside a device name would be taken for a place to fill.
        return QStringLiteral("You are not allowed to use the port %1. It belongs to the group %2. "
                              "Add yourself to that group with the command\n\n    sudo usermod -aG "
                              "%2 %3\n\nthen log out and log in again: the new group counts only "
                              "after a new login.")
            .arg(device, failure.detail, currentUserName());
    case PortOpenFailure::Reason::HeldByOther:
        // An empty detail means that no holder can be named, so the text lists the possible causes
        // and adds replugging as a way out.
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
    case PortOpenFailure::Reason::AlreadyOpen:
        return QStringLiteral("The port is already open.");
    case PortOpenFailure::Reason::NoPortName:
        return QStringLiteral("No port is chosen. Choose a port from the list, or type its name.");
    case PortOpenFailure::Reason::OutsideDeviceFolder:
        return QStringLiteral("%1 is not in the device folder %2: give a name that 'varnoxctl "
                              "ports' lists, or the path of a port in %2.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::SystemConsole:
        return QStringLiteral("%1 is the system console: the system writes its messages there, so "
                              "it cannot serve the scanner. Give another port.")
            .arg(device);
    // The detail is the whole message here, returned below without any advice added.
    case PortOpenFailure::Reason::SystemError:
        break;
    }
    return failure.detail;
}
