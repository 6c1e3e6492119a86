#include "RX.h"

#include "ui_RX.h"

#include "MessageBoxes.h"
#include "ScanCodes.h"
#include "ScanListView.h"
#include "ScannerSession.h"
#include "WindowLook.h"

#include <QTimer>

#include <utility>

RX::RX(ScannerSession &session, Mode mode, const QString &dataFolder, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::RX>()), m_session(session), m_mode(mode),
      m_dataFile(dataFolder), m_timer1(new QTimer(this))
{
    ui->setupUi(this);
    setUpSecondaryWindow(*this);

    if (m_mode == Mode::Serial) {
        // Entries only ever come from the receiver: the list takes the text box's place.
        m_codes = new ScanCodes(this);
        auto *list = new ScanListView(this);
        list->setModel(m_codes);
        list->setGeometry(ui->Text1->geometry());
        list->setVerticalScrollBarPolicy(ui->Text1->verticalScrollBarPolicy());
        list->setAccessibleName(ui->Text1->accessibleName());
        delete ui->Text1;
        ui->Text1 = nullptr;
        list->setObjectName(QStringLiteral("Text1"));
        // Created last, the list closes the focus chain; the buttons follow it as in the form.
        setTabOrder(list, ui->Command1);
        list->setFocus();
    } else {
        setWindowTitle(QString::fromLatin1(KeyboardCaption));
        ui->Text1->setFocus();
    }

    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setTimerType(Qt::PreciseTimer);

    connect(m_timer1, &QTimer::timeout, this, &RX::startReceiver);
    // In keyboard mode what arrives on the port is read and thrown away.
    if (m_mode == Mode::Serial)
        connect(&m_session, &ScannerSession::entriesReceived, m_codes, &ScanCodes::append);
    connect(ui->Command1, &QToolButton::clicked, this, &RX::appendToDataFile);
    connect(ui->Command2, &QToolButton::clicked, this, &RX::deleteDataFile);
    connect(ui->clear, &QToolButton::clicked, this, &RX::clearList);
    connect(ui->Command3, &QToolButton::clicked, this, &RX::close);

    m_timer1->start(StartDelayMs);
}

RX::~RX()
{
    if (m_receiving)
        m_session.setReceiving(false);
}

std::optional<QByteArray> RX::listBytes() const
{
    if (m_mode == Mode::Serial)
        return m_codes->bytes();
    return typedListBytes(ui->Text1->document()->toRawText());
}

void RX::done(int result)
{
    if (std::exchange(m_receiving, false))
        m_session.setReceiving(false);
    m_timer1->stop();
    QDialog::done(result);
}

void RX::startReceiver()
{
    m_receiving = true;
    m_session.setReceiving(true);
}

int RX::entryCount() const
{
    return m_codes ? m_codes->entryCount() : 0;
}

bool RX::listIsEmpty() const
{
    if (m_mode == Mode::Serial)
        return m_codes->entryCount() == 0;
    return ui->Text1->document()->isEmpty();
}

void RX::appendToDataFile()
{
    if (listIsEmpty()) {
        MessageBoxes::showNotice(this, QStringLiteral("No data to append..."));
        return;
    }
    if (!MessageBoxes::confirmFile(this, QStringLiteral("Append to file DATA.TXT file ?")))
        return;
    // Taken after the answer: codes may have come in while the question was open.
    const std::optional<QByteArray> bytes = listBytes();
    if (!bytes) {
        MessageBoxes::showNotice(
            this, tr("The list holds characters that DATA.TXT cannot store; nothing was written."));
        return;
    }
    if (const std::optional<QString> failure = m_dataFile.append(dataFileBlock(*bytes)))
        MessageBoxes::showNotice(this, tr("DATA.TXT could not be written: %1").arg(*failure));
}

void RX::deleteDataFile()
{
    if (!MessageBoxes::confirmFile(this, QStringLiteral("Delete file DATA.TXT file ?")))
        return;
    if (const std::optional<QString> failure = m_dataFile.remove())
        MessageBoxes::showNotice(this, tr("DATA.TXT could not be deleted: %1").arg(*failure));
}

void RX::clearList()
{
    if (listIsEmpty()) {
        MessageBoxes::showNotice(this, QStringLiteral("No data to clear..."));
        return;
    }
    if (m_mode == Mode::Serial)
        m_codes->clear();
    else
        ui->Text1->clear();
}
