#pragma once

#include <QString>

// Why a port did not open, for the caller to tell the user. The reason decides the advice; the
// detail carries what the advice names: the device's group for PermissionDenied, the programs
// holding the port for HeldByOther, the system's own text for SystemError.
struct PortOpenFailure
{
    enum class Reason {
        NoSuchPort,       // nothing of that name, or the device has gone
        PermissionDenied, // the user may not open the device
        HeldByOther,      // another program (or another link) holds the port
        NotSerialPort,    // the name leads to something that is not a serial port
        AlreadyOpen,      // this link has a port open already
        SystemError,      // anything else: detail is the system's text
    };

    Reason reason = Reason::SystemError;
    QString device; // the name or path the port number led to
    QString detail = {};
};

// The reason and what to do about it, in plain words, for the informative text of the
// "Com Port Error" box.
QString describePortOpenFailure(const PortOpenFailure &failure);
