#pragma once

#include "RIC.h"
#include "VirtualPort.h"

#include <QTemporaryDir>

#include <memory>

// The program as a user leaves it beside a scanner: started as main() starts it, its main window
// connected to a pseudo-terminal that plays the scanner. The benchmarks run under the offscreen
// platform unless QT_QPA_PLATFORM says otherwise; make a QApplication first.
class Session
{
public:
    Session();
    ~Session();

    // Empty when the main window is connected; otherwise why not.
    QString failure() const { return m_failure; }
    // Prints the failure, if any, for the benchmark's log; true when there was one.
    bool reportFailure() const;

    VirtualPort &scanner() { return m_scanner; }
    RIC &ric() { return *m_ric; }

private:
    QTemporaryDir m_dev;
    VirtualPort m_scanner;
    std::unique_ptr<RIC> m_ric;
    QString m_failure;
};

// Sets the offscreen platform unless one is chosen; call before QApplication.
void useOffscreenByDefault();
