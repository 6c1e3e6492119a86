#include "wmode.h"

#include "ui_wmode.h"

#include "EscapeKey.h"
#include "WindowLook.h"

#include "Connection.h"
#include "MessageBoxes.h"
#include "WidgetPrinter.h"

#include <QCoreApplication>

wmode::wmode(Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::wmode>()), m_connection(connection)
{
    ui->setupUi(this);
    ApplyWindowLook(*this);
    KeepOpenOnEscape(*this);

    connect(ui->Command1, &QPushButton::clicked, this, &wmode::printBarcodes);
    connect(ui->Command3, &QToolButton::clicked, this, &wmode::quit);
}

wmode::~wmode() = default;

void wmode::printBarcodes()
{
    if (!MessageBoxes::confirmWarning(
            this, QStringLiteral("You can print these Barcode in case is hard to read on the screen !")))
        return;
    const PrintOutcome outcome = printOnDefaultPrinter(*this, windowTitle());
    if (!outcome.printed)
        MessageBoxes::showNotice(this, tr("Printing failed: %1").arg(outcome.reason));
}

void wmode::quit()
{
    accept();
    // The hand-over: the scanner may now speak on another interface; the user connects again.
    m_connection.disconnectPort();
    QCoreApplication::processEvents();
}
