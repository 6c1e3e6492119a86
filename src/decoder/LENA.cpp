#include "LENA.h"

#include "ui_LENA.h"

#include "Connection.h"
#include "CountEntry.h"
#include "DecoderSender.h"
#include "SendingControls.h"
#include "Symbologies.h"
#include "EscapeKey.h"
#include "WindowLook.h"

LENA::LENA(Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::LENA>()), m_connection(connection)
{
    ui->setupUi(this);
    ApplyWindowLook(*this);
    KeepOpenOnEscape(*this);

    for (const Symbology &symbology : SymbologyCodeTable)
        ui->Combo1->addItem(QString::fromLatin1(symbology.name));
    ui->Combo1->setCurrentIndex(0);
    MakeCountEntryField(*ui->Text1);
    ui->Text1->setFocus();

    connect(ui->Command2, &QToolButton::clicked, this, &LENA::setMinimumLength);
    connect(ui->Command3, &QToolButton::clicked, this, &LENA::reject);
    DisableWhileSending(DecoderSender::of(m_connection.comm1()), {ui->Command2});
}

LENA::~LENA() = default;

void LENA::setMinimumLength()
{
    const std::optional<QByteArray> count = TakeCountEntry(
        *ui->Text1, {QStringLiteral("Set a correct value for Min Length"),
                     QStringLiteral("Set Minimum length to decoder ?")});
    if (!count)
        return;
    const Symbology &symbology = SymbologyCodeTable.at(ui->Combo1->currentIndex());
    NoticeIfDeviceLost(this, SendDecoderCommand(m_connection.comm1(),
                                                MinLengthCommand(symbology, *count)));
}
