#include "PREFSUFF.h"

#include "ui_PREFSUFF.h"

#include "AsciiTable.h"
#include "MessageBoxes.h"
#include "SendingControls.h"
#include "ascii.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Whether a key press types a character, not moves the focus, deletes or is a shortcut such as
// paste (whose text is checked once it has arrived).
bool typesCharacter(const QKeyEvent &key)
{
    if (key.text().isEmpty() || (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab && key.key() != Qt::Key_Delete;
}

} // namespace

PREFSUFF::PREFSUFF(ScannerSession &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PREFSUFF>()), m_session(session)
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_session, {ui->Command2, ui->Command1});

    m_boxes = {ui->Text1, ui->Text2, ui->Text3, ui->Text4, ui->Text5, ui->Text6};
    m_displays = {ui->Label7, ui->Label8, ui->Label9, ui->Label10, ui->Label11, ui->Label12};
    for (int row = 0; row < PrefixSuffixRowCount; ++row) {
        m_boxes[row]->installEventFilter(this);
        // textChanged, not key releases: pasted text must reach the display as typed text does.
        connect(m_boxes[row], &QLineEdit::textChanged, this, [this, row] { updateDisplay(row); });
    }
    ui->Label1->installEventFilter(this);

    connect(ui->Command2, &QToolButton::clicked, this,
            [this] { sendRows(PrefixPayload, tr("Set this prefix to decoder ?")); });
    connect(ui->Command1, &QToolButton::clicked, this,
            [this] { sendRows(SuffixPayload, tr("Set this suffix to decoder ?")); });
    connect(ui->Command4, &QToolButton::clicked, this, [this] { ascii(this).exec(); });
    connect(ui->Command3, &QToolButton::clicked, this, &PREFSUFF::close);

    ui->Text1->setFocus();
}

PREFSUFF::~PREFSUFF() = default;

bool PREFSUFF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Label1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        showRow1CodeString();
        return true;
    }
    if (event->type() == QEvent::KeyPress
        && std::find(m_boxes.cbegin(), m_boxes.cend(), watched) != m_boxes.cend()) {
        const auto &key = *static_cast<QKeyEvent *>(event);
        // Enter is swallowed too, so it can never trigger a button of the dialog.
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
            return true;
        if (typesCharacter(key) && !acceptsHexKey(key.text().at(0).unicode()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PREFSUFF::updateDisplay(int row)
{
    const CodeBoxReading reading = readCodeBox(m_boxes[row]->text());
    if (reading.kind == CodeBoxReading::OutOfRange) {
        // Emptying the box comes back here and empties the display.
        m_boxes[row]->clear();
        m_boxes[row]->setFocus();
        return;
    }
    const bool shown = reading.kind == CodeBoxReading::Character;
    m_displays[row]->setText(shown ? QString(QLatin1Char(char(reading.code))) : QString());
    // A control character or the blank shows nothing a screen reader can say; it says the name
    // the ASCII table gives the character instead.
    m_displays[row]->setAccessibleName(shown ? asciiCharacterText(reading.code) : QString());
}

PrefixSuffixRows PREFSUFF::rows() const
{
    PrefixSuffixRows rows;
    for (int row = 0; row < PrefixSuffixRowCount; ++row) {
        const QString shown = m_displays[row]->text();
        if (!shown.isEmpty())
            rows[row] = quint8(shown.at(0).unicode());
    }
    return rows;
}

void PREFSUFF::sendRows(const QByteArray &payload, const QString &question)
{
    const PrefixSuffixRows filled = rows();
    if (filled == PrefixSuffixRows{}) {
        MessageBoxes::showNotice(this, tr("Set at least one correct value"));
        ui->Text1->setFocus();
        return;
    }
    if (!MessageBoxes::confirmWarning(this, question))
        return;

    // The pauses keep the window working; it may even be closed during one of them.
    noticeIfNotSent(this, sendAndWait(m_session, prefixSuffixCommands(payload, filled)));
}

void PREFSUFF::showRow1CodeString()
{
    const std::optional<quint8> first = rows().front();
    MessageBoxes::showNotice(this, first ? QString::fromLatin1(characterCodeString(*first))
                                         : tr("Character 1 is not set"));
}
