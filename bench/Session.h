#pragma once

#include "FarSide.h"
#include "RIC.h"

#include <QTemporaryDir>

// The program as a user leaves it beside a scanner: the main window shown and connected to a
// pseudo-terminal whose far side plays the scanner. The benchmarks run under the offscreen
// platform unless QT_QPA_PLATFORM says otherwise; make a QApplication first.
class Session
{
public:
    Session();

    // Empty when the main window is connected; otherwise why not.
    QString failure() const { return m_failure; }
    // Prints the failure, if any, for the benchmark's log; true when there was one.
    bool reportFailure() const;

    FarSide &scanner() { return m_scanner; }
    RIC &ric() { return m_ric; }

private:
    QTemporaryDir m_dev;
    FarSide m_scanner;
    RIC m_ric;
    QString m_failure;
};

// Sets the offscreen platform unless one is chosen; call before QApplication.
void useOffscreenByDefault();
