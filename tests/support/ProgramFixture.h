#pragma once

#include "MessageBoxAnswerer.h"
#include "RIC.h"
#include "VirtualPort.h"

#include <QTemporaryDir>

#include <memory>

// The program as most window suites start from it: a temporary device folder whose
// pseudo-terminal ttyV0 stands in for the scanner, a temporary data folder, the main window
// listing the device folder's ports (shown), and a MessageBoxAnswerer. A suite derives from it,
// calls startProgram() in init() and stopProgram() in cleanup().
class ProgramFixture
{
protected:
    enum class Start {
        Connected,    // connected to the scanner as a user connects
        NotConnected, // the main window as it opens
        NoWindow,     // everything but the main window, for the suite to open when it is ready
    };

    // Makes the parts. Fails the running test when a part cannot be made or the connection does
    // not come about.
    void startProgram(Start start = Start::Connected);
    // Opens the main window on the device folder; the system reports m_systemPorts.
    RIC &openMainWindow();
    // Picks the scanner's port in the main window and presses Connect; returns once the far side
    // sees the port open, so the first bytes the program writes are stamped as they arrive.
    void connectToScanner();
    void stopProgram();
    // Presses Connect expecting it to fail: exactly one "Com Port Error" notice (title "VARNOX",
    // OK, no icon), handed back for the reason it gives.
    void pressConnectExpectingComPortError(MessageBoxAnswerer::Seen &box);

    std::unique_ptr<QTemporaryDir> m_dev;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<VirtualPort> m_scanner;
    QStringList m_systemPorts;
    // Where the main window reads what the system says of each port's device; none when empty.
    QString m_ttyClassDir;
    std::unique_ptr<RIC> m_ric;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};
