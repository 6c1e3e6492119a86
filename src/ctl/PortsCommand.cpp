/*
 * Prints the ports found in the device folder, as tab-separated text or as JSON. Reading the
 * arguments only stores the choice of format; the ports are looked up when run is called, and its
 * exit status tells whether the list could be written.
 */
#include "PortsCommand.h"

#include "ExitStatus.h"
#include "Output.h"
#include "PortListing.h"
#include "PortPaths.h"

#include <QCommandLineParser>

namespace {

const QCommandLineOption JsonOption(QStringLiteral("json"),
                                    QStringLiteral("Print a JSON array of objects with the keys "
                                                   "name, device, vid, pid, manufacturer, "
                                                   "product, serial (null where unknown)."));

} // namespace

PortsCommand::PortsCommand()
    : Command({"ports", "list the ports", "",
               "Lists the serial ports a scanner can be reached on: the names the program's "
               "port list offers, one a line, each with its device and, where the system "
               "knows them, the USB vendor and product id, manufacturer, product and serial "
               "number (tab-separated, - where unknown).",
               false, "[--json]"})
{
}

void PortsCommand::addOptions(QCommandLineParser &parser) const
{
    parser.addOption(JsonOption);
}

std::optional<QString> PortsCommand::readArguments(const QCommandLineParser &parser)
{
    m_json = parser.isSet(JsonOption);
    return noArguments(parser);
}

int PortsCommand::run() const
{
    const QList<ListedPort> ports = listPorts(PortEnumerator(deviceDirectory()));
    const bool written = Output::text(m_json ? portsAsJson(ports) : portsAsText(ports));
    // A reader that has gone, as when the list is piped into a program that stops early, counts as
    // success; another failed write ends with the status that Output::writeFailure returns.
    return written || Output::readerGone() ? ExitStatus::Ok : Output::writeFailure();
}
