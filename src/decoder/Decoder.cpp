#include "Decoder.h"

#include "ui_Decoder.h"

#include "CommandCatalogue.h"
#include "Connection.h"
#include "cut.h"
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

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include <utility>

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

} // namespace

Decoder::Decoder(Connection &connection, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Decoder>()), m_connection(connection),
      m_timer1(new QTimer(this)), m_giveUpTimer(new QTimer(this)),
      m_portWatcher(new PortWatcher(connection.comm1().deviceDir(), this))
{
    ui->setupUi(this);
    setUpSendingWindow(*this, m_connection.comm1(),
                       {ui->Command1, ui->Command4, ui->Command2, ui->Command6, ui->Command5});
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
    connect(m_timer1, &QTimer::timeout, this, &Decoder::reopenPort);
    connect(m_portWatcher, &PortWatcher::portsChanged, this, &Decoder::reopenReturnedPort);
    connect(m_giveUpTimer, &QTimer::timeout, this, [this] { finishReopening(false); });
}

Decoder::~Decoder() = default;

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
    if (m_connection.isNotConnected())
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

    const QByteArray bytes = expandCommandNotation(command);
    const bool reopens = isReopenCommand(command);
    // After the reopen command nothing may be sent until the port has been reopened.
    const SendOutcome outcome =
        SendDecoderCommand(m_connection.comm1(), bytes, reopens ? &m_reopenHold : nullptr);
    if (outcome == SendOutcome::NotFramed)
        MessageBoxes::showNotice(this, tooLongCommandMessage(bytes.size()));
    noticeIfDeviceLost(this, outcome);
    // Nothing follows a command that did not arrive.
    if (outcome != SendOutcome::Sent)
        return;
    if (reopens) {
        // The scanner restarts its line: the port is reopened once it is back.
        m_timer1->start();
        m_giveUpTimer->start(ReopenGiveUpMs);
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
    m_connection.comm1().close();
    WaitMilliseconds(ReopenPauseMs);
    const bool reopened = m_connection.reopenPort();
    WaitMilliseconds(ReopenPauseMs);
    if (reopened || !failedFor(PortOpenFailure::Reason::NoSuchPort)) {
        finishReopening(reopened);
        return;
    }
    // The scanner is still away from the bus: its port is waited for, without polling, until the
    // give-up timer ends the wait.
    m_caption = windowTitle();
    setWindowTitle(tr("%1 - waiting for the scanner to come back").arg(m_caption));
    m_portWatcher->setWatching(true);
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
    if (!m_caption.isEmpty())
        setWindowTitle(std::exchange(m_caption, {}));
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
    if (!DecoderSender::of(m_connection.comm1()).isBusy())
        QDialog::reject();
}

template <typename Window>
void Decoder::openWindow(bool needsConnection)
{
    if (needsConnection && m_connection.isNotConnected())
        return;
    Window(m_connection, this).exec();
}
