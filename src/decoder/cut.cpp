#include "cut.h"

#include "ui_cut.h"

#include "Connection.h"
#include "CountEntry.h"
#include "MessageBoxes.h"
#include "SendingControls.h"

cut::cut(Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::cut>()), m_connection(connection)
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_connection.comm1(), {ui->Command2, ui->Command1, ui->Command4});
    makeCountEntryField(*ui->Text1);
    makeCountEntryField(*ui->Text2);
    ui->Text1->setFocus();

    connect(ui->Command2, &QToolButton::clicked, this, [this] {
        cutDigits(CutEnd::Front, *ui->Text1, QStringLiteral("CUT front digits from Barcode ?"));
    });
    connect(ui->Command1, &QToolButton::clicked, this, [this] {
        cutDigits(CutEnd::Back, *ui->Text2, QStringLiteral("CUT rear digits from Barcode ?"));
    });
    connect(ui->Command4, &QToolButton::clicked, this, [this] {
        if (MessageBoxes::confirmWarning(this, QStringLiteral("Restore the complete barcode ?")))
            noticeIfDeviceLost(this, SendDecoderSequence(m_connection.comm1(), restoreCommands()));
    });
    connect(ui->Command3, &QToolButton::clicked, this, &cut::reject);
}

cut::~cut() = default;

void cut::cutDigits(CutEnd end, QLineEdit &field, const QString &question)
{
    const std::optional<QByteArray> count =
        takeCountEntry(field, QStringLiteral("Set a correct value to cut (min 1)"), question);
    if (!count)
        return;
    noticeIfDeviceLost(this, SendDecoderSequence(m_connection.comm1(), cutCommands(end, *count)));
}
