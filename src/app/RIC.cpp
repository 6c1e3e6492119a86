#include "RIC.h"

#include "ui_RIC.h"

#include "Decoder.h"
#include "MessageBoxes.h"
#include "PortErrorTexts.h"
#include "RX.h"
#include "SendingControls.h"
#include "SessionCaption.h"
#include "TerminationSignals.h"
#include "Waits.h"
#include "WindowLook.h"
#include "wmode.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>

RIC::RIC(PortEnumerator ports, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::RIC>()), m_record(QStringLiteral("windows")),
      m_session(std::move(ports))
{
    ui->setupUi(this);
    // What is typed is what Connect uses: no completing to a listed name.
    ui->Combo1->setCompleter(nullptr);
    applyWindowLook(*this);
    m_caption = windowTitle();

    m_record.follow(m_session);
    // Told in the window in front; the send it is about went out all the same.
    connect(&m_record, &RecordWriter::problem, this, [this](const QString &message) {
        QWidget *front = QApplication::activeWindow();
        MessageBoxes::showNotice(front ? front : this, message);
    }, Qt::QueuedConnection);
    showState(m_session.state());
    connect(&m_session, &ScannerSession::stateChanged, this, &RIC::showState);
    connect(&m_session, &ScannerSession::returnRefusalChanged, this, [this] {
        if (m_session.state() == ScannerSession::State::WaitingForReturn)
            showState(m_session.state());
    });
    connect(&m_session, &ScannerSession::portChoiceChanged, this, &RIC::openPortChoice);
    connect(&m_session, &ScannerSession::portsChanged, this, &RIC::followPorts);
    // A port the user picks or types wins over bringing back the last connected one.
    connect(ui->Combo1, &QComboBox::textActivated, this, [this] { m_lastConnectedPort.clear(); });
    connect(ui->Combo1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { m_lastConnectedPort.clear(); });

    connect(ui->Command1, &QToolButton::clicked, this, &RIC::connectPort);
    connect(ui->Command2, &QToolButton::clicked, &m_session, &ScannerSession::disconnectPort);
    connect(ui->Command3, &QToolButton::clicked, this, &RIC::quit);
    connect(ui->Command19, &QToolButton::clicked, this, &RIC::openScanDataCom);
    connect(ui->Command33, &QToolButton::clicked, this, &RIC::openScanDataKeyboard);
    connect(ui->Command87, &QToolButton::clicked, this, &RIC::openWorkingMode);
    connect(ui->Command88, &QToolButton::clicked, this, &RIC::openDecoderSettings);
    disableWhileSending(m_session, {ui->Command88});

    ListComPorts();
}

RIC::~RIC() = default;

void RIC::ListComPorts()
{
    // The port the user had stays chosen while it is listed: after a hand-over the first name may
    // be another scanner's port on a shared machine.
    const QString chosen = ui->Combo1->currentText();
    ui->Combo1->clear();
    ui->Combo1->setEditText(QString());
    {
        // A change of ports heard while the emptied list is drawn is left out: the list made
        // next is fresh anyway.
        const QScopedValueRollback emptied(m_listEmptied, true);
        QCoreApplication::processEvents();
    }
    const QStringList names = m_session.portNames();
    showPorts(names, names.contains(chosen) ? chosen : QString());
}

// After a window that may have moved the scanner to another port name: the fresh list is drawn
// before anything else happens.
void RIC::showFreshPortList()
{
    ListComPorts();
    ui->Combo1->repaint();
    QCoreApplication::processEvents();
}

void RIC::connectPort()
{
    if (m_session.isConnected())
        return;
    const QString portName = ui->Combo1->currentText();
    std::optional<PortOpenFailure> failure = m_session.connectPort(portName);
    if (!failure) {
        m_lastConnectedPort = portName;
        return;
    }
    // Told by the name the user chose or typed, which stays in the field to be corrected; the
    // session's changes of ports keep the list current around it.
    failure->device = portName;
    showPortError(this, failure);
}

// The indicator shows the state by its colour, and in words to a screen reader; it shows no text.
quint32 RIC::indicatorColour() const
{
    return m_session.isConnected() ? ConnectedColour : NotConnectedColour;
}

void RIC::showState(ScannerSession::State state)
{
    const quint32 bgr = indicatorColour();
    QPalette palette = ui->Label1->palette();
    palette.setColor(QPalette::Window, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    ui->Label1->setPalette(palette);
    // A lost scanner that is waited for is named where the user looks and a screen reader reads.
    const bool waits = state == ScannerSession::State::WaitingForReturn;
    // Back but held by another program: who holds it, in place of the wait.
    const QString held = returnedScannerHolderText(m_session);
    const QString absence = !held.isEmpty() ? held
                            : waits         ? tr("waiting for %1 to come back").arg(m_session.portName())
                                            : QString();
    const QString words = state == ScannerSession::State::Connected ? tr("Connected")
                          : waits ? tr("Not connected: %1").arg(absence)
                                  : tr("Not connected");
    ui->Label1->setAccessibleName(words);
    ui->Label1->setToolTip(waits ? words : QString());
    setWindowTitle(waits ? m_caption + QStringLiteral(" - ") + absence : m_caption);
    if (state == ScannerSession::State::Connected)
        showConnectedPort();
}

// A lost scanner taken back, maybe under another name, and maybe before the list heard of it: the
// list shows the port now connected, whatever was chosen or typed while it was waited for.
void RIC::showConnectedPort()
{
    m_lastConnectedPort = m_session.portName();
    const int index = ui->Combo1->findText(m_lastConnectedPort, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->Combo1->setCurrentIndex(index);
    else
        showPorts(m_session.portNames(), m_lastConnectedPort);
}

void RIC::openPortChoice(bool open)
{
    ui->Combo1->setEnabled(open);
    if (open)
        followPorts(m_session.portNames());
}

// Rebuilds the list when the ports differ from the listed ones, keeping the text the user typed
// or chose. The port that was connected is chosen again when it comes back.
void RIC::followPorts(const QStringList &names)
{
    if (!m_session.isPortChoiceOpen() || m_listEmptied)
        return;
    const QStringList listed = listedPorts();
    if (names == listed)
        return;
    QString text = ui->Combo1->currentText();
    if (!m_lastConnectedPort.isEmpty() && names.contains(m_lastConnectedPort)
        && !listed.contains(m_lastConnectedPort))
        text = m_lastConnectedPort;
    showPorts(names, text);
}

// The one place the list is filled. An item added to an empty list becomes the current one.
void RIC::showPorts(const QStringList &names, const QString &text)
{
    ui->Combo1->clear();
    for (const QString &name : names) {
        ui->Combo1->addItem(name);
        const QString device = m_session.ports().identity(name).description();
        if (device.isEmpty())
            continue;
        const int index = ui->Combo1->count() - 1;
        ui->Combo1->setItemData(index, device, Qt::ToolTipRole);
        ui->Combo1->setItemData(index, device, Qt::AccessibleDescriptionRole);
    }
    const int index = ui->Combo1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->Combo1->setCurrentIndex(index);
    else if (!text.isEmpty())
        ui->Combo1->setEditText(text);
}

QStringList RIC::listedPorts() const
{
    QStringList names;
    for (int i = 0; i < ui->Combo1->count(); ++i)
        names << ui->Combo1->itemText(i);
    return names;
}

void RIC::quit()
{
    m_session.disconnectPort();
    WaitMilliseconds(QuitWaitMs);
    emit programEnded();
}

void RIC::quitOnSignal(int signalNumber)
{
    m_session.disconnectPort();
    QTimer::singleShot(QuitWaitMs, Qt::PreciseTimer, this,
                       [signalNumber] { TerminationSignals::endProcessBy(signalNumber); });
}

// The reminder every serial-mode window opens with; false, after saying so, while not connected.
bool RIC::readyForSerialMode()
{
    MessageBoxes::showNotice(this, QStringLiteral("Be sure that scanner is set in VCOM or RS232 mode"));
    if (m_session.isConnected())
        return true;
    MessageBoxes::showNotice(this, QStringLiteral("Connect Com port first"));
    return false;
}

void RIC::openScanDataCom()
{
    if (!readyForSerialMode())
        return;
    m_session.flushInput();
    RX(m_session, RX::Mode::Serial, QDir::currentPath(), this).exec();
    m_session.flushInput();
}

void RIC::openScanDataKeyboard()
{
    MessageBoxes::showNotice(this, QStringLiteral("Be sure that scanner is set in USB HID-KBW mode"));
    RX(m_session, RX::Mode::Keyboard, QDir::currentPath(), this).exec();
}

void RIC::openWorkingMode()
{
    wmode(m_session, this).exec();
    // However the page was left, every step runs: the scanner may have switched its interface, so
    // the user connects again from a fresh list.
    m_session.disconnectPort();
    WaitMilliseconds(1000);
    showFreshPortList();
    m_session.flushInput();
}

// The decoder settings window may have handed the port over or failed to reopen it.
void RIC::openDecoderSettings()
{
    if (!readyForSerialMode())
        return;
    m_session.flushInput();
    Decoder decoder(m_session, this);
    decoder.showKnownSettings(m_record);
    decoder.exec();
    WaitMilliseconds(1000);
    if (!m_session.isConnected())
        showFreshPortList();
    m_session.flushInput();
}
