/*
 * Opens the decoder windows on a session that has no port and compares what QAccessible reports
 * for their labels with what the labels display. Qt Test runs init before each test function and
 * each data row, so a row starts with its own temporary folder as current directory and its own
 * ScannerSession, and cleanup undoes both. The tests type, click and press keys as a user would,
 * then read the widgets back by object name. A last test measures the captions of six windows for
 * overlap and clipped text.
 */
#include "ScannerSession.h"
#include "Decoder.h"
#include "LENA.h"
#include "PREFSUFF.h"
#include "SerialLink.h"
#include "ascii.h"
#include "cut.h"
#include "direct.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

QString accessibleName(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The names of the captions a screen reader announces as the widget's label.
QStringList accessibleLabels(QWidget *widget)
{
    QStringList names;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // Asking for the Label relation alone leaves out other links between widgets. The whole list
    // is returned, so a test comparing it also fails when a second caption is attached.
    for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
        names << label->text(QAccessible::Name);
    return names;
}

// Makes one window, handed the connection if it needs one.
using WindowMaker = std::function<QWidget *(ScannerSession &)>;

} // namespace

// The decoder windows as a screen reader reads them through QAccessible, and their captions as
// the eye sees them.
class TestDecoderAccess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectedSettingAndCommandReadAsShown();
    void rowDisplaysReadTheirCharacter_data();
    void rowDisplaysReadTheirCharacter();
    void captionsTouchNothing_data();
    void captionsTouchNothing();

private:
    QString m_previousDir;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScannerSession> m_session;
};

void TestDecoderAccess::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // Remembered before the directory changes, because cleanup has to go back there.
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
    // No port is needed to read the windows; the device folder is empty.
    m_session = std::make_unique<ScannerSession>(PortEnumerator(m_work->path()));
}

void TestDecoderAccess::cleanup()
{
    // The session goes while its folder still exists. The current directory is then moved out
    // before the folder is deleted, since Windows will not remove a directory that a process is
    // working in.
    m_session.reset();
    QDir::setCurrent(m_previousDir);
    m_work.reset();
}

void TestDecoderAccess::selectedSettingAndCommandReadAsShown()
{
    // The relative name lands in the temporary folder that init made current. It has to be written
    // before the window is built, because the first row is expected in the boxes without any
    // click.
    QFile catalogue(QStringLiteral("varnoxcmd.txt"));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("Interface: USB V COM;000603\r\n"
                    "Terminator: TAB;0212@<TAB>\r\n"
                    "<b>Bold</b> & more;<i>0032</i>\r\n");
    catalogue.close();

    Decoder window(*m_session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // These object names are the link to the window: findChild gives null when no child has the
    // name, so a widget renamed there must be renamed here.
    auto *grid = window.findChild<QTableWidget *>(QStringLiteral("MSFlexGrid1"));
    auto *setting = window.findChild<QLabel *>(QStringLiteral("Label1"));
    auto *command = window.findChild<QLabel *>(QStringLiteral("Label2"));

    const auto readsAs = [&](const QString &settingText, const QString &commandText) {
        QCOMPARE(setting->text(), settingText);
        QCOMPARE(command->text(), commandText);
        QCOMPARE(accessibleName(setting), settingText);
        QCOMPARE(accessibleName(command), commandText);
    };
    readsAs(QStringLiteral("Interface: USB V COM"), QStringLiteral("000603"));
    QCOMPARE(accessibleLabels(setting), QStringList{"Selected setting"});
    QCOMPARE(accessibleLabels(command), QStringList{"Selected command"});

    // The click goes to the viewport, which is where an item view takes its mouse input and whose
    // coordinates visualItemRect uses. Rows count from 0, so item(1, 1) belongs to the second
    // catalogue line, and a click in one cell must fill both boxes.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(1, 1)).center());
    readsAs(QStringLiteral("Terminator: TAB"), QStringLiteral("0212@<TAB>"));

    // Text that looks like markup is shown and read as it stands in the catalogue.
    QTest::keyClick(grid, Qt::Key_Down);
    readsAs(QStringLiteral("<b>Bold</b> & more"), QStringLiteral("<i>0032</i>"));

    // An empty row empties both boxes; with no text of its own, each reads as its caption.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(setting->text(), QString());
    QCOMPARE(command->text(), QString());
    QCOMPARE(accessibleName(setting), QStringLiteral("Selected setting"));
    QCOMPARE(accessibleName(command), QStringLiteral("Selected command"));
}

void TestDecoderAccess::rowDisplaysReadTheirCharacter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("read");
    QTest::newRow("41, a letter") << "41" << "A" << "A";
    // The label holds the raw control character, which has no useful sound, so the accessible name
    // has to differ from the text here.
    QTest::newRow("0d, carriage return") << "0d" << "\r" << "CR (carriage return)";
    QTest::newRow("20, the blank") << "20" << " " << "SP";
    QTest::newRow("7f, delete") << "7f" << "\x7f" << "DEL (delete)";
    QTest::newRow("26, ampersand") << "26" << "&" << "&";
}

void TestDecoderAccess::rowDisplaysReadTheirCharacter()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, read);
    PREFSUFF window(*m_session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int row = 1; row <= 6; ++row) {
        // Entry and display are paired by number with an offset of 6: row 3 uses Text3 and Label9.
        auto *box = window.findChild<QLineEdit *>(QStringLiteral("Text%1").arg(row));
        auto *display = window.findChild<QLabel *>(QStringLiteral("Label%1").arg(row + 6));
        const QString caption = QStringLiteral("Character %1 HEX value").arg(row);
        // An empty display has no text of its own and reads as its caption.
        QCOMPARE(accessibleName(display), caption);
        QCOMPARE(accessibleLabels(display), QStringList{caption});

        QTest::keyClicks(box, typed);
        QCOMPARE(display->text(), shown);
        QCOMPARE(accessibleName(display), read);

        // Emptied again, it no longer names a character.
        QTest::keyClick(box, Qt::Key_Backspace);
        // Two presses, because each typed value is two hex digits long.
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(display->text(), QString());
        QCOMPARE(accessibleName(display), caption);
    }
}

void TestDecoderAccess::captionsTouchNothing_data()
{
    // The rows hold makers, not windows, because Qt Test calls this function before init has built
    // the session. Each lambda is wrapped in WindowMaker since the type of a value must match its
    // column exactly.
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("decoder settings") << WindowMaker([](ScannerSession &c) { return new Decoder(c); });
    QTest::newRow("min length") << WindowMaker([](ScannerSession &c) { return new LENA(c); });
    QTest::newRow("cut and truncate") << WindowMaker([](ScannerSession &c) { return new cut(c); });
    QTest::newRow("prefix and suffix") << WindowMaker([](ScannerSession &c) { return new PREFSUFF(c); });
    QTest::newRow("direct command") << WindowMaker([](ScannerSession &c) { return new direct(c); });
    QTest::newRow("ASCII table") << WindowMaker([](ScannerSession &) { return new ascii; });
}

// Every caption keeps clear of the other controls, and its text fits inside it, so nothing of it
// is cut off or hidden behind a neighbour.
void TestDecoderAccess::captionsTouchNothing()
{
    QFETCH(WindowMaker, make);
    // Owned locally, so the window is destroyed before cleanup resets the session it was given.
    const std::unique_ptr<QWidget> window(make(*m_session));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Geometry is relative to the parent, so rectangles can be compared directly between siblings
    // but not with deeper descendants.
    const QList<QWidget *> controls = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *control : controls) {
        auto *caption = qobject_cast<QLabel *>(control);
        if (!caption || caption->text().isEmpty())
            continue;
        const QString name = caption->objectName();
        for (QWidget *other : controls)
            if (other != caption && other->isVisible())
                QVERIFY2(!caption->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" touches ") + other->objectName()));
        // Without the wrap flag a caption of several lines would be measured as one long line and
        // reported as cut off.
        const int flags = int(caption->alignment()) | (caption->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect inside = caption->contentsRect();
        const QRect text = caption->fontMetrics().boundingRect(inside, flags, caption->text());
        QVERIFY2(inside.contains(text), qPrintable(name + QStringLiteral(" is cut off")));
    }
}

QTEST_MAIN(TestDecoderAccess)
#include "tst_decoderaccess.moc"
