/*
 * Lets the user pick a symbology and sends the minimum length typed for it. The entry is taken
 * through takeCountEntry(), and without a count nothing is sent; otherwise the command is sent and
 * waited for, and a send that failed is reported.
 */
#include "LENA.h"

#include "ui_LENA.h"

#include "CountEntry.h"
#include "SendingControls.h"
#include "Symbologies.h"

LENA::LENA(ScannerSession &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::LENA>()), m_session(session)
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_session, {ui->Command2});

    // Added in table order, because setMinimumLength() uses the selected row's index to look up
    // the symbology in the same table.
    for (const Symbology &symbology : SymbologyCodeTable)
        ui->Combo1->addItem(QString::fromLatin1(symbology.name));
    makeCountEntryField(*ui->Text1);
    ui->Text1->setFocus();

    connect(ui->Command2, &QToolButton::clicked, this, &LENA::setMinimumLength);
    connect(ui->Command3, &QToolButton::clicked, this, &LENA::reject);
}

LENA::~LENA() = default;

void LENA::setMinimumLength()
{
    const std::optional<QByteArray> count =
        takeCountEntry(*ui->Text1, QStringLiteral("Set a correct value for Min Length"),
                       QStringLiteral("Set Minimum length to decoder ?"));
    if (!count)
        return;
    const Symbology &symbology = SymbologyCodeTable.at(ui->Combo1->currentIndex());
    noticeIfNotSent(this, sendAndWait(m_session, QList<QByteArray>{minLengthCommand(symbology, *count)}));
}
