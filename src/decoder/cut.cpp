/*
 * Sends the commands that cut digits from either end of a barcode or restore it whole. Both cut
 * buttons go through cutDigits, each with its own field and question, while restoring needs only a
 * confirmation. The session is held by reference and must outlive the window.
 */
#include "cut.h"

#include "ui_cut.h"

#include "CountEntry.h"
#include "MessageBoxes.h"
#include "SendingControls.h"

cut::cut(ScannerSession &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::cut>()), m_session(session)
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_session, {ui->Command2, ui->Command1, ui->Command4});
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
            noticeIfNotSent(this, sendAndWait(m_session, restoreCommands()));
    });
    connect(ui->Command3, &QToolButton::clicked, this, &cut::reject);
}

// Defined here, where ui_cut.h makes Ui::cut complete, as the unique_ptr needs to delete it.
cut::~cut() = default;

void cut::cutDigits(CutEnd end, QLineEdit &field, const QString &question)
{
    const std::optional<QByteArray> count =
        takeCountEntry(field, QStringLiteral("Set a correct value to cut (min 1)"), question);
    // No count, no command: the window stays open for another try.
    if (!count)
        return;
    noticeIfNotSent(this, sendAndWait(m_session, cutCommands(end, *count)));
}
