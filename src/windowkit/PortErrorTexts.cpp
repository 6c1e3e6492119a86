/*
 * Turns a failed port opening into advice the user can act on, and shows it in a notice. The
 * failure's reason picks the sentence and its device fills in the port name. Its detail means
 * something different for each reason that uses it: a group, the holding program, the device
 * folder or the whole message. For a refused permission and a held port, an empty detail selects a
 * wording of its own.
 */
#include "PortErrorTexts.h"

#include "DeviceKind.h"
#include "MessageBoxes.h"

#include <QCoreApplication>

namespace {

// A free function has no class to supply a translation context, so the texts are looked up under
// this fixed name; translations filed under another one would not be found.
QString tr(const char *text)
{
    return QCoreApplication::translate("PortOpenFailure", text);
}

} // namespace

QString portErrorText(const PortOpenFailure &failure)
{
    const QString &device = failure.device;
    switch (failure.reason) {
    case PortOpenFailure::Reason::NoSuchPort:
        return tr("The port %1 does not exist. The scanner may have been unplugged, or it may "
                  "have come back under another name: the port list shows the ports there are "
                  "now. Choose the port again.")
            .arg(device);
    case PortOpenFailure::Reason::PermissionDenied:
        if (failure.detail.isEmpty())
            return tr("You are not allowed to use the port %1. Ask the administrator of this "
                      "computer for access to it.")
                .arg(device);
        // %2 stands in the text twice and both places get the group: for group dialout and user
        // operator the command ends in "dialout operator". One arg() call for all three values
        // keeps a % sequence inside one of them from being replaced by the next.
        return tr("You are not allowed to use the port %1. It belongs to the group %2. Add "
                  "yourself to that group with the command\n\n    sudo usermod -aG %2 %3\n\nthen "
                  "log out and log in again: the new group counts only after a new login.")
            .arg(device, failure.detail, currentUserName());
    case PortOpenFailure::Reason::HeldByOther:
        // Only the programs of this user (all of them for root) can be seen.
        if (failure.detail.isEmpty())
            return tr("The port %1 is in use, though no program of yours has it open: a program "
                      "of another user may hold it, or a program that ended without releasing it "
                      "may have left it reserved. Close that program, or unplug the scanner and "
                      "plug it in again (for a virtual port: restart the program that makes it), "
                      "and connect again.")
                .arg(device);
        return tr("The port %1 is in use by another program: %2. Close that program, or "
                  "disconnect it from the port, and connect again.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::NotSerialPort:
        return tr("%1 is not a serial port. Choose a port from the list.").arg(device);
    case PortOpenFailure::Reason::AlreadyOpen:
        return tr("The port is already open.");
    case PortOpenFailure::Reason::NoPortName:
        return tr("No port is chosen. Choose a port from the list, or type its name.");
    case PortOpenFailure::Reason::OutsideDeviceFolder:
        return tr("%1 is not in the device folder %2. Choose a port from the list, or type the "
                  "path of a port in %2.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::SystemConsole:
        return tr("%1 is the system console: the system writes its messages there, so it cannot "
                  "serve the scanner. Choose another port.")
            .arg(device);
    case PortOpenFailure::Reason::SystemError:
        break;
    }
    // A system error gets no sentence around it: its detail is the whole text.
    return failure.detail;
}

void showPortError(QWidget *parent, const std::optional<PortOpenFailure> &failure)
{
    // The fixed words are the box's main text, not its title; the reason goes below them as the
    // informative text.
    MessageBoxes::showNotice(parent, QStringLiteral("Com Port Error"),
                             failure ? portErrorText(*failure) : QString());
}
