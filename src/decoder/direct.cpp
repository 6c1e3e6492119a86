/*
 * Sends one command typed by the user to the scanner. setToDecoder turns the field's text into
 * bytes and sends them; a text refused beforehand goes to refuse instead and never reaches the
 * session. The session is held by reference and must outlive the window.
 */
#include "direct.h"

#include "ui_direct.h"

#include "MessageBoxes.h"
#include "SendingControls.h"
#include "TypedCommand.h"

direct::direct(ScannerSession &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::direct>()), m_session(session)
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_session, {ui->Command1});
    ui->Text1->setFocus();

    connect(ui->Command1, &QToolButton::clicked, this, &direct::setToDecoder);
    connect(ui->Command3, &QToolButton::clicked, this, &direct::reject);
}

// Ui::direct is complete only here, and the unique_ptr needs the full type to delete it.
direct::~direct() = default;

void direct::setToDecoder()
{
    const TypedCommand command = commandFromTypedText(ui->Text1->text());
    if (command.isRefused()) {
        refuse(command.refusal);
        return;
    }
    // The command goes out exactly as typed: no notation is translated and no command is special.
    const SendResult result =
        sendAndWait(m_session, {command.bytes}, ScannerSession::CommandEffects::Ignore);
    if (result.refusal == SendRefusal::NotFramed)
        refuse(tooLongCommandMessage(command.bytes.size()));
    noticeIfNotSent(this, result);
}

// Returns the focus to the field once the notice is shown, so the user can correct the text at
// once.
void direct::refuse(const QString &message)
{
    MessageBoxes::showNotice(this, message);
    ui->Text1->setFocus(Qt::OtherFocusReason);
}
