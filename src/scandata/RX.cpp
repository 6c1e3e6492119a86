#include "RX.h"

#include "ui_RX.h"

#include "MessageBoxes.h"
#include "ScanCodes.h"
#include "ScanListView.h"
#include "ScannerSession.h"
#include "SessionCaption.h"
#include "TypedKeysHold.h"
#include "WindowLook.h"

#include <QCloseEvent>
#include <QKeyEvent>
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
        keepScannedKeysInTheList();
        ui->Text1->setFocus();
    }
    showScannerAbsenceInCaption(*this, m_session);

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
    connect(ui->Command3, &QToolButton::clicked, this, &RX::quit);

    m_timer1->start(StartDelayMs);
}

RX::~RX()
{
    if (m_receiving)
        m_session.setReceiving(false);
}

// The scanner types wherever the focus is, TAB and Enter included. TAB is typed into the list,
// as every other key; Ctrl+Tab and Ctrl+Shift+Tab move the focus, as in Qt's text editors. The
// buttons take no focus from a click, and on one reached with Ctrl+Tab a typed key goes to the
// list, with the focus: only Ctrl+Return, which a scanner does not type, presses it.
void RX::keepScannedKeysInTheList()
{
    for (QToolButton *button : {ui->Command1, ui->Command2, ui->clear, ui->Command3}) {
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }
    ui->Text1->installEventFilter(this);
}

bool RX::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool press = event->type() == QEvent::KeyPress;
    const Qt::KeyboardModifiers chord =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool isTab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (chord == Qt::ControlModifier && isTab) {
        if (press)
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!button)
        return QDialog::eventFilter(watched, event);
    const bool isEnter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (chord == Qt::ControlModifier && isEnter) {
        if (press && !key->isAutoRepeat())
            button->click();
        return true;
    }
    if (chord != Qt::NoModifier || (key->text().isEmpty() && !isTab && !isEnter))
        return QDialog::eventFilter(watched, event); // arrows and the like: no scanner types them
    ui->Text1->setFocus(Qt::OtherFocusReason);
    QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                    key->count());
    QCoreApplication::sendEvent(ui->Text1, &typed);
    return true;
}

QWidget *RX::scannerKeyboard() const
{
    return m_mode == Mode::Keyboard ? ui->Text1 : nullptr;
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

void RX::quit()
{
    if (mayLoseList())
        close();
}

void RX::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous() && !mayLoseList()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int RX::unsavedCodeCount() const
{
    if (m_mode == Mode::Serial)
        return entryCount() - m_savedEntries;
    // Typed after the last save, or everything when the saved text has been changed since.
    QString text = ui->Text1->toPlainText();
    if (text.startsWith(m_savedText))
        text.remove(0, m_savedText.size());
    const QStringList lines = text.split(u'\n');
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [](const QString &line) { return !line.trimmed().isEmpty(); }));
}

bool RX::mayLoseList()
{
    const int unsaved = unsavedCodeCount();
    if (unsaved == 0)
        return true;
    const TypedKeysHold hold(scannerKeyboard(), *this);
    return MessageBoxes::confirmLoss(
        this, unsaved == 1 ? tr("The list holds 1 code that is not in DATA.TXT. Close and lose it ?")
                           : tr("The list holds %1 codes that are not in DATA.TXT. Close and lose "
                                "them ?").arg(unsaved));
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
    const TypedKeysHold hold(scannerKeyboard(), *this);
    if (listIsEmpty()) {
        MessageBoxes::showNotice(this, QStringLiteral("No data to append..."));
        return;
    }
    if (!MessageBoxes::confirmFile(this, QStringLiteral("Append to file DATA.TXT file ?")))
        return;
    // Taken after the answer: codes may have come in while the question was open.
    const std::optional<QByteArray> bytes = listBytes();
    const int entries = entryCount();
    if (!bytes) {
        MessageBoxes::showNotice(
            this, tr("The list holds characters that DATA.TXT cannot store; nothing was written."));
        return;
    }
    if (const std::optional<QString> failure = m_dataFile.append(dataFileBlock(*bytes))) {
        MessageBoxes::showNotice(this, tr("DATA.TXT could not be written: %1").arg(*failure));
        return;
    }
    m_savedEntries = entries;
    if (m_mode == Mode::Keyboard)
        m_savedText = ui->Text1->toPlainText();
}

void RX::deleteDataFile()
{
    const TypedKeysHold hold(scannerKeyboard(), *this);
    if (!MessageBoxes::confirmLoss(this, QStringLiteral("Delete file DATA.TXT file ?")))
        return;
    if (const std::optional<QString> failure = m_dataFile.remove()) {
        MessageBoxes::showNotice(this, tr("DATA.TXT could not be deleted: %1").arg(*failure));
        return;
    }
    // The file no longer holds any of the list.
    m_savedEntries = 0;
    m_savedText.clear();
}

void RX::clearList()
{
    if (listIsEmpty()) {
        const TypedKeysHold hold(scannerKeyboard(), *this);
        MessageBoxes::showNotice(this, QStringLiteral("No data to clear..."));
        return;
    }
    if (m_mode == Mode::Serial)
        m_codes->clear();
    else
        ui->Text1->clear();
    m_savedEntries = 0;
    m_savedText.clear();
}
