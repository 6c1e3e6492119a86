#include "cut.h"

#include "ui_cut.h"

#include "Connection.h"
#include "CountEntry.h"
#include "DecoderSender.h"
#include "MessageBoxes.h"
#include "SendingControls.h"
#include "EscapeKey.h"
#include "WindowLook.h"

cut::cut(Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::cut>()), m_connection(connection)
{
    ui->setupUi(this);
    ApplyWindowLook(*this);
    KeepOpenOnEscape(*this);
    MakeCountEntryField(*ui->Text1);
    MakeCountEntryField(*ui->Text2);
    ui->Text1->setFocus();

    connect(ui->Command2, &QToolButton::clicked, this, &cut::cutFromFront);
    connect(ui->Command1, &QToolButton::clicked, this, &cut::cutFromBack);
    connect(ui->Command4, &QToolButton::clicked, this, &cut::restoreAllBarcode);
    connect(ui->Command3, &QToolButton::clicked, this, &cut::reject);
    DisableWhileSending(DecoderSender::of(m_connection.comm1()),
                        {ui->Command2, ui->Command1, ui->Command4});
}

cut::~cut() = default;

void cut::cutFromFront()
{
    cutDigits(CutEnd::Front, *ui->Text1, QStringLiteral("CUT front digits from Barcode ?"));
}

void cut::cutFromBack()
{
    cutDigits(CutEnd::Back, *ui->Text2, QStringLiteral("CUT rear digits from Barcode ?"));
}

void cut::cutDigits(CutEnd end, QLineEdit &field, const QString &question)
{
    const std::optional<QByteArray> count =
        TakeCountEntry(field, {QStringLiteral("Set a correct value to cut (min 1)"), question});
    if (!count)
        return;
    NoticeIfDeviceLost(this, SendDecoderSequence(m_connection.comm1(), CutCommands(end, *count)));
}

void cut::restoreAllBarcode()
{
    if (!MessageBoxes::confirmWarning(this, QStringLiteral("Restore the complete barcode ?")))
        return;
    NoticeIfDeviceLost(this, SendDecoderSequence(m_connection.comm1(), RestoreCommands()));
}
