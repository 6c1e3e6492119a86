#include "PortOpenMessage.h"

QString portOpenMessage(const PortOpenFailure &failure)
{
    if (failure.reason == PortOpenFailure::Reason::NoSuchPort)
        return QStringLiteral("The port %1 does not exist. The scanner may have been unplugged, "
                              "or it may have come back under another name: 'varnoxctl ports' "
                              "lists the ports.")
            .arg(failure.device);
    return describePortOpenFailure(failure);
}
