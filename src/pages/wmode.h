#pragma once

#include <QDialog>

class ScannerSession;

// The working mode page: the barcodes that switch the scanner's interface, a way to print them,
// and "Quit", which hands the port back so the user connects again on the new interface.
class wmode : public QDialog
{
    Q_OBJECT

public:
    wmode(ScannerSession &session, QWidget *parent = nullptr);

private slots:
    void printBarcodes();
    void quit();

private:
    ScannerSession &m_session;
};
