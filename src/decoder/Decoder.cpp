#include "Decoder.h"

#include "ui_Decoder.h"

#include "CommandCatalogue.h"
#include "Connection.h"
#include "cut.h"
#include "DecoderSender.h"
#include "direct.h"
#include "LENA.h"
#include "MessageBoxes.h"
#include "PREFSUFF.h"
#include "PortWatcher.h"
#include "SelectedCommand.h"
#include "SendingControls.h"
#include "SerialLink.h"
#include "TypedCommand.h"
#include "Waits.h"
#include "EscapeKey.h"
#include "WindowLook.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Column widths of the grid: 3000 and 8300 twips.
constexpr int SettingColumnWidth = 200;
constexpr int CommandColumnWidth = 553;
constexpr int RowHeight = 16;
constexpr int ReopenPauseMs = 100;
// Cells and labels show this much of a catalogue text at most: far more than fits, while laying out
// megabytes of text freezes the window for seconds. Sending takes the whole command.
constexpr int MaxShownCharacters = 1000;

QString shownText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.left(MaxShownCharacters));
}

// The bytes of the catalogue, or nothing when it is missing, no regular file or unreadable: the
// grid then shows empty rows and sending answers "Select a valid command".
QByteArray readCatalogueFile()
{
    QFile file(QString::fromLatin1(CommandCatalogueFileName));
    // Only a regular file: opening a named pipe waits for a writer, and a device may never end.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

Decoder::Decoder(Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Decoder>()), m_connection(connection),
      m_timer1(new QTimer(this)), m_giveUpTimer(new QTimer(this)),
      m_portWatcher(new PortWatcher(connection.comm1().deviceDir(), this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Decoder"));
    applyWindowLook(*this);
    keepOpenOnEscape(*this);
    for (QLabel *box : {ui->Label1, ui->Label2}) {
        QPalette white = box->palette();
        white.setColor(QPalette::Window, Qt::white);
        box->setPalette(white);
    }

    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(ReopenDelayMs);
    // A coarse timer may fire up to 5 % early, before the scanner is back.
    m_timer1->setTimerType(Qt::PreciseTimer);
    m_giveUpTimer->setSingleShot(true);
    m_giveUpTimer->setTimerType(Qt::PreciseTimer);

    setUpGrid();
    loadCatalogue();
    selectRow(0);

    connect(ui->MSFlexGrid1, &QTableWidget::currentCellChanged, this, &Decoder::copySelectedRow);
    connect(ui->MSFlexGrid1, &QTableWidget::cellClicked, this, &Decoder::copySelectedRow);
    ui->MSFlexGrid1->installEventFilter(this);
    connect(ui->Command1, &QToolButton::clicked, this, &Decoder::sendSelectedCommand);
    connect(ui->Command4, &QToolButton::clicked, this, &Decoder::openDirectCommand);
    connect(ui->Command2, &QToolButton::clicked, this, &Decoder::openPrefixSuffix);
    connect(ui->Command6, &QToolButton::clicked, this, &Decoder::openCutTruncate);
    connect(ui->Command5, &QToolButton::clicked, this, &Decoder::openMinLength);
    connect(ui->Command3, &QToolButton::clicked, this, &Decoder::reject);
    connect(m_timer1, &QTimer::timeout, this, &Decoder::reopenPort);
    connect(m_portWatcher, &PortWatcher::portsChanged, this, &Decoder::reopenReturnedPort);
    connect(m_giveUpTimer, &QTimer::timeout, this, [this] { finishReopening(false); });
    disableWhileSending(DecoderSender::of(m_connection.comm1()),
                        {ui->Command1, ui->Command4, ui->Command2, ui->Command6, ui->Command5});
}

Decoder::~Decoder() = default;

void Decoder::setUpGrid()
{
    QTableWidget *grid = ui->MSFlexGrid1;
    QPalette colours = grid->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, QColor(0, 0, 192));
        colours.setColor(group, QPalette::Text, Qt::white);
        colours.setColor(group, QPalette::Highlight, QColor(128, 255, 255));
        colours.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    grid->setPalette(colours);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    grid->setFont(font);
    grid->setColumnWidth(0, SettingColumnWidth);
    grid->setColumnWidth(1, CommandColumnWidth);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    grid->setRowCount(GridRows);
}

void Decoder::loadCatalogue()
{
    const QList<CatalogueRow> rows = readCommandCatalogue(readCatalogueFile());
    QTableWidget *grid = ui->MSFlexGrid1;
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

void Decoder::selectRow(int row)
{
    ui->MSFlexGrid1->setCurrentCell(row, 0);
    copySelectedRow();
}

// The selected row's two cells become the selected setting and command; an empty row empties both.
void Decoder::copySelectedRow()
{
    const QTableWidget *grid = ui->MSFlexGrid1;
    const int row = grid->currentRow();
    const QTableWidgetItem *setting = row >= 0 ? grid->item(row, 0) : nullptr;
    const QTableWidgetItem *command = row >= 0 ? grid->item(row, 1) : nullptr;
    ui->Label1->setText(setting ? setting->text() : QString());
    ui->Label2->setText(command ? command->text() : QString());
    m_selectedCommand = command ? command->data(Qt::UserRole).toByteArray() : QByteArray();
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
    if (m_connection.isNotConnected())
        return;
    // The special commands are recognised on the text that is sent, so blanks around a catalogue
    // entry cannot skip a warning, a hand-over or a reopening.
    const QByteArray command = trimBlanks(m_selectedCommand);
    if (command.isEmpty()) {
        MessageBoxes::showNotice(this, QStringLiteral("Select a valid command"));
        return;
    }
    const std::optional<QString> warning = interfaceResetWarning(command);
    if (warning
        && !MessageBoxes::confirmWarning(
            this, *warning + QStringLiteral("\r\n\r\nContinue with this command ?")))
        return;

    const QByteArray bytes = expandCommandNotation(command);
    const bool reopens = isReopenCommand(command);
    // After the reopen command nothing may be sent until the port has been reopened.
    const SendOutcome outcome =
        SendDecoderCommand(m_connection.comm1(), bytes, reopens ? &m_reopenHold : nullptr);
    switch (outcome) {
    case SendOutcome::Sent:
        break;
    case SendOutcome::NotFramed:
        MessageBoxes::showNotice(this, tooLongCommandMessage(bytes.size()));
        return;
    case SendOutcome::Busy:
        return;
    case SendOutcome::DeviceLost:
        // The link has been handed over already; nothing follows a command that did not arrive.
        noticeIfDeviceLost(this, outcome);
        return;
    }

    if (reopens) {
        // The scanner restarts its line: the port is reopened once it is back.
        m_giveUpAt = QDeadlineTimer(ReopenGiveUpMs, Qt::PreciseTimer);
        m_timer1->start();
        m_connection.awaitReopening();
        ui->Command3->setEnabled(false);
        QCoreApplication::processEvents();
    } else if (warning) {
        // The scanner now speaks another interface; the user connects again when it is back.
        m_connection.disconnectPort(); // the hand-over
        accept();
        QCoreApplication::processEvents();
    }
}

// Runs once, ReopenDelayMs after the reopen command was sent.
void Decoder::reopenPort()
{
    m_timer1->stop();
    m_connection.comm1().close();
    WaitMilliseconds(ReopenPauseMs);
    const bool reopened = m_connection.reopenPort();
    WaitMilliseconds(ReopenPauseMs);
    if (!reopened && failedFor(PortOpenFailure::Reason::NoSuchPort))
        waitForReturningPort(); // the scanner is still away from the bus
    else
        finishReopening(reopened);
}

// Waits, without polling, for the port to come back, until ReopenGiveUpMs after the send.
void Decoder::waitForReturningPort()
{
    m_caption = windowTitle();
    setWindowTitle(tr("%1 - waiting for the scanner to come back").arg(m_caption));
    m_portWatcher->setWatching(true);
    m_giveUpTimer->start(int(m_giveUpAt.remainingTime()));
    // It may have come back before the folder was watched.
    reopenReturnedPort();
}

// Tried whenever the device folder changes. A device the kernel has just made may still refuse
// the user until udev has set its group, which changes the folder again.
void Decoder::reopenReturnedPort()
{
    if (m_connection.reopenPort())
        finishReopening(true);
    else if (!failedFor(PortOpenFailure::Reason::NoSuchPort)
             && !failedFor(PortOpenFailure::Reason::PermissionDenied))
        finishReopening(false);
}

bool Decoder::failedFor(PortOpenFailure::Reason reason) const
{
    const std::optional<PortOpenFailure> &failure = m_connection.comm1().openFailure();
    return failure && failure->reason == reason;
}

// The one place the reopening ends, whichever way.
void Decoder::finishReopening(bool reopened)
{
    m_giveUpTimer->stop();
    m_portWatcher->setWatching(false);
    if (!m_caption.isEmpty()) {
        setWindowTitle(m_caption);
        m_caption.clear();
    }
    m_reopenHold.release();
    ui->Command3->setEnabled(true);
    // Kept before the hand-over, to tell the user why as Connect does.
    const std::optional<PortOpenFailure> failure = m_connection.comm1().openFailure();
    if (!reopened)
        m_connection.disconnectPort(); // the user connects again from the main window
    emit reopeningFinished(reopened);
    if (!reopened)
        MessageBoxes::showNotice(this, QStringLiteral("Com Port Error"),
                                 failure ? describePortOpenFailure(*failure) : QString());
}

void Decoder::reject()
{
    if (DecoderSender::of(m_connection.comm1()).isBusy())
        return;
    QDialog::reject();
}

// "Send direct command" works whatever the connection state.
void Decoder::openDirectCommand()
{
    direct window(m_connection, this);
    window.exec();
}

void Decoder::openPrefixSuffix()
{
    if (m_connection.isNotConnected())
        return;
    PREFSUFF window(m_connection, this);
    window.exec();
}

void Decoder::openCutTruncate()
{
    if (m_connection.isNotConnected())
        return;
    cut window(m_connection, this);
    window.exec();
}

void Decoder::openMinLength()
{
    if (m_connection.isNotConnected())
        return;
    LENA window(m_connection, this);
    window.exec();
}
