#include "Decoder.h"

#include "ui_Decoder.h"

#include "CommandCatalogue.h"
#include "cut.h"
#include "direct.h"
#include "KnownSettingsPanel.h"
#include "LENA.h"
#include "MessageBoxes.h"
#include "PortErrorTexts.h"
#include "PREFSUFF.h"
#include "SelectedCommand.h"
#include "SendingControls.h"
#include "SetupSheetPrinting.h"
#include "TypedCommand.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <utility>

namespace {

// Column widths of the grid: 3000 and 8300 twips.
constexpr int SettingColumnWidth = 200;
constexpr int CommandColumnWidth = 553;
constexpr int RowHeight = 16;
// Cells and labels show this much of a catalogue text at most: far more than fits, while laying out
// megabytes of text freezes the window for seconds. Sending takes the whole command.
constexpr int MaxShownCharacters = 1000;

QString shownText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.left(MaxShownCharacters));
}

} // namespace

Decoder::Decoder(ScannerSession &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Decoder>()), m_session(session)
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_session, {ui->Command1, ui->Command2, ui->Command6, ui->Command5});
    // "Send direct command" opens its window also while the port is being reopened.
    disableWhileSending(m_session, {ui->Command4}, DuringReopening::Available);
    for (QLabel *box : {ui->Label1, ui->Label2}) {
        QPalette white = box->palette();
        white.setColor(QPalette::Window, Qt::white);
        box->setPalette(white);
    }

    setUpGrid();
    ui->MSFlexGrid1->setCurrentCell(0, 0);
    copySelectedRow();

    connect(ui->MSFlexGrid1, &QTableWidget::currentCellChanged, this, &Decoder::copySelectedRow);
    ui->MSFlexGrid1->installEventFilter(this);
    connect(ui->Command1, &QToolButton::clicked, this, &Decoder::sendSelectedCommand);
    // "Send direct command" works whatever the connection state; the other windows need the port.
    connect(ui->Command4, &QToolButton::clicked, this, [this] { openWindow<direct>(false); });
    connect(ui->Command2, &QToolButton::clicked, this, [this] { openWindow<PREFSUFF>(true); });
    connect(ui->Command6, &QToolButton::clicked, this, [this] { openWindow<cut>(true); });
    connect(ui->Command5, &QToolButton::clicked, this, [this] { openWindow<LENA>(true); });
    connect(ui->Command3, &QToolButton::clicked, this, &Decoder::reject);
    // Paper needs no port: a setup sheet can be printed whatever the connection.
    connect(ui->PrintSheet, &QToolButton::clicked, this, &Decoder::printSetupSheet);
    connect(&m_session, &ScannerSession::stateChanged, this, &Decoder::followState);
    connect(&m_session, &ScannerSession::reopeningFinished, this, &Decoder::finishReopening);
}

Decoder::~Decoder() = default;

void Decoder::printSetupSheet()
{
    // With the connected scanner's settings known, the user says which to print.
    if (m_knownSettings && !m_knownSettings->knownProfile().isEmpty()) {
        const int choice = MessageBoxes::chooseBetween(
            this, tr("Print which settings as a setup sheet?"), tr("Known settings"), tr("A profile…"));
        if (choice == 1) {
            ::printSetupSheet(this, tr("Known settings of %1").arg(m_session.portName()),
                              m_knownSettings->lastSend(), m_knownSettings->knownProfile());
            return;
        }
        if (choice == 0)
            return;
    }
    printProfileSetupSheet(this);
}

void Decoder::showKnownSettings(RecordWriter &record)
{
    // Added below the form's controls, which keep their places.
    constexpr int PanelHeight = 190;
    auto *panel = new KnownSettingsPanel(m_session, record, this);
    m_knownSettings = panel;
    panel->setGeometry(8, height(), width() - 16, PanelHeight - 8);
    setFixedSize(width(), height() + PanelHeight);
}

void Decoder::setUpGrid()
{
    QTableWidget *grid = ui->MSFlexGrid1;
    QPalette colours = grid->palette();
    colours.setColor(QPalette::Base, QColor(0, 0, 192));
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Highlight, QColor(128, 255, 255));
    colours.setColor(QPalette::HighlightedText, Qt::black);
    grid->setPalette(colours);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    grid->setFont(font);
    grid->setColumnWidth(0, SettingColumnWidth);
    grid->setColumnWidth(1, CommandColumnWidth);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(RowHeight);

    const CatalogueFile catalogue =
        readCatalogueFile(QString::fromLatin1(CommandCatalogueFileName));
    // Told once the window shows, over the rows that could be read.
    if (!catalogue.notice.isEmpty())
        QTimer::singleShot(0, this, [this, notice = catalogue.notice] {
            MessageBoxes::showNotice(this, notice);
        });
    const QList<CatalogueRow> rows = readCommandCatalogue(catalogue.bytes);
    // Every item gets its own row, also past the grid's usual 300.
    grid->setRowCount(qMax(GridRows, int(rows.size())));
    for (int row = 0; row < rows.size(); ++row) {
        if (!rows[row].isEntry)
            continue;
        grid->setItem(row, 0, new QTableWidgetItem(shownText(rows[row].setting)));
        auto *command = new QTableWidgetItem(shownText(rows[row].command));
        command->setData(Qt::UserRole, rows[row].command);
        command->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(row, 1, command);
    }
}

void Decoder::copySelectedRow()
{
    const int row = ui->MSFlexGrid1->currentRow();
    const QTableWidgetItem *setting = ui->MSFlexGrid1->item(row, 0);
    const QTableWidgetItem *command = ui->MSFlexGrid1->item(row, 1);
    ui->Label1->setText(setting ? setting->text() : QString());
    ui->Label2->setText(command ? command->text() : QString());
}

QByteArray Decoder::selectedCommand() const
{
    const QTableWidgetItem *command = ui->MSFlexGrid1->item(ui->MSFlexGrid1->currentRow(), 1);
    return command ? command->data(Qt::UserRole).toByteArray() : QByteArray();
}

// A typed character in the grid only shows an empty notice; arrows and other keys go on as usual.
bool Decoder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->MSFlexGrid1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            MessageBoxes::showNotice(this, QString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Decoder::sendSelectedCommand()
{
    if (!m_session.isConnected())
        return;
    // The special commands are recognised on the text that is sent, so blanks around a catalogue
    // entry cannot skip a warning, a hand-over or a reopening.
    const QByteArray command = trimBlanks(selectedCommand());
    if (command.isEmpty()) {
        MessageBoxes::showNotice(this, QStringLiteral("Select a valid command"));
        return;
    }
    if (const std::optional<QString> refusal = unsendableCommandNotice(command)) {
        MessageBoxes::showNotice(this, *refusal);
        return;
    }
    const std::optional<QString> warning = interfaceResetWarning(command);
    if (warning
        && !MessageBoxes::confirmWarning(
            this, *warning + QStringLiteral("\r\n\r\nContinue with this command ?")))
        return;

    // The session reopens the port after the reopen command and hands it over after an
    // interface command, once the send has gone out whole.
    const QByteArray bytes = expandCommandNotation(command);
    const SendResult result = sendAndWait(m_session, QList<QByteArray>{bytes});
    if (result.refusal == SendRefusal::NotFramed)
        MessageBoxes::showNotice(this, tooLongCommandMessage(bytes.size()));
    noticeIfNotSent(this, result);
    if (result.isSent() && warning)
        accept(); // the user connects again when the scanner is back on its new interface
}

void Decoder::followState(ScannerSession::State state)
{
    // No port is left open behind a red indicator: the window stays until the reopening ends.
    if (state == ScannerSession::State::Reopening)
        ui->Command3->setEnabled(false);
}

void Decoder::finishReopening(bool reopened)
{
    ui->Command3->setEnabled(true);
    if (!reopened) {
        // Told as Connect tells it; the user connects again from the main window.
        showPortError(this, m_session.lastOpenFailure());
    }
}

void Decoder::reject()
{
    if (!m_session.isSending() && m_session.state() != ScannerSession::State::Reopening)
        QDialog::reject();
}

template <typename Window>
void Decoder::openWindow(bool needsConnection)
{
    if (needsConnection && !m_session.isConnected())
        return;
    Window(m_session, this).exec();
}
