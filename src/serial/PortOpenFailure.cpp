/*
 * Turns a failed port opening into text for the user: the reason picks a sentence, and the device
 * and detail fill its numbered places. The sentences pass through Qt's translator, while the
 * system's own error text is handed on as it came.
 */
#include "PortOpenFailure.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The context string is the lookup key in the translation catalogue; without a match, translate()
// returns the source text.
QString tr(const char *text)
{
    return QCoreApplication::translate("PortOpenFailure", text);
}

QString userName()
{
#ifdef Q_OS_UNIX
    // getpwuid() gives null when the user has no entry; the shell then expands $USER when the
    // command is run.
    if (const passwd *user = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(user->pw_name);
#endif
    return QStringLiteral("$USER");
}

} // namespace

QString describePortOpenFailure(const PortOpenFailure &failure)
{
    const QString &device = failure.device;
    switch (failure.reason) {
    case PortOpenFailure::Reason::NoSuchPort:
        return tr("The port %1 does not exist. The scanner may have been unplugged, or it may "
                  "have come back under another name. The port list has been refreshed: choose "
                  "the port again.")
            .arg(device);
    case PortOpenFailure::Reason::PermissionDenied:
        // Without a group name there is no command to offer, so the advice is to ask the
        // administrator.
        if (failure.detail.isEmpty())
            return tr("You are not allowed to use the port %1. Ask the administrator of this "
                      "computer for access to it.")
                .arg(device);
        // One arg() call fills all places together, so a percent sign inside a value is not taken
        // for a marker. The group "dialout" fills both places of %2.
        return tr("You are not allowed to use the port %1. It belongs to the group %2. Add "
                  "yourself to that group with the command\n\n    sudo usermod -aG %2 %3\n\nthen "
                  "log out and log in again: the new group counts only after a new login.")
            .arg(device, failure.detail, userName());
    case PortOpenFailure::Reason::HeldByOther:
        if (failure.detail.isEmpty())
            return tr("The port %1 is in use by another program. Close that program, or "
                      "disconnect it from the port, and connect again.")
                .arg(device);
        return tr("The port %1 is in use by another program: %2. Close that program, or "
                  "disconnect it from the port, and connect again.")
            .arg(device, failure.detail);
    case PortOpenFailure::Reason::NotSerialPort:
        return tr("%1 is not a serial port. Choose a port from the list.").arg(device);
    case PortOpenFailure::Reason::AlreadyOpen:
        return tr("The port is already open.");
    case PortOpenFailure::Reason::SystemError:
        break;
    }
    return failure.detail;
}
