#include "wmode.h"

#include "ui_wmode.h"

#include "ScannerSession.h"
#include "MessageBoxes.h"
#include "WidgetPrinter.h"
#include "WindowLook.h"

#include <QCoreApplication>

wmode::wmode(ScannerSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    // The page never touches its widgets again; they belong to the dialog.
    Ui::wmode ui;
    ui.setupUi(this);
    setUpSecondaryWindow(*this);

    connect(ui.Command1, &QPushButton::clicked, this, &wmode::printBarcodes);
    connect(ui.Command3, &QToolButton::clicked, this, &wmode::quit);
}

void wmode::printBarcodes()
{
    if (!MessageBoxes::confirmWarning(
            this, QStringLiteral("You can print these Barcode in case is hard to read on the screen !")))
        return;
    if (const std::optional<QString> failure = printOnDefaultPrinter(*this, windowTitle()))
        MessageBoxes::showNotice(this, tr("Printing failed: %1").arg(*failure));
}

void wmode::quit()
{
    accept();
    // The hand-over: the scanner may now speak on another interface; the user connects again.
    m_session.disconnectPort();
    QCoreApplication::processEvents();
}
