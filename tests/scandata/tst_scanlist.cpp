#include "NothingHappens.h"
#include "ScanCodes.h"
#include "ScanListView.h"
#include "WidgetActions.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

namespace {

QByteArray entries(int first, int count)
{
    QByteArray lines;
    for (int n = first; n < first + count; ++n)
        lines += QByteArray::number(n).rightJustified(12, '0') + "\r\n";
    return lines;
}

// What a widget repainted, paint by paint.
class PaintedRegions : public QObject
{
public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return QObject::eventFilter(watched, event);
    }
};

// Where a row's text lies, and its darkest and lightest pixels: what differs from the row's own
// colour at its right end, where no text reaches.
struct Ink
{
    QRect box;
    int darkest = 255;
    int lightest = 0;
};

Ink inkOf(const QImage &image, const QRect &cell)
{
    Ink ink;
    const QRgb background = image.pixel(cell.right() - 2, cell.center().y());
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y) {
        for (int x = cell.left() + 2; x < cell.right() - 2; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAbs(qGray(pixel) - qGray(background)) < 96)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            ink.darkest = qMin(ink.darkest, qGray(pixel));
            ink.lightest = qMax(ink.lightest, qGray(pixel));
        }
    }
    return ink;
}

// The rows each insertion announced, as first and last.
QList<QPair<int, int>> insertions(const QSignalSpy &spy)
{
    QList<QPair<int, int>> ranges;
    for (const QList<QVariant> &signal : spy)
        ranges.append({signal.at(1).toInt(), signal.at(2).toInt()});
    return ranges;
}

} // namespace

class TestScanList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyCodeIsOneRowInOrder();
    void codesCloseTogetherAreShownTogether();
    void showingsKeepTheirDistanceUnderAStream();
    void aFloodIsShownOnceItStops();
    void followsTheEndOnlyWhenShowingIt();
    void aShowingRepaintsOnlyTheNewRows();
    void theScrollBarRepaintsOnlyWhenItLooksDifferent();
    void rowsLookAsTheStyleDrawsThem();
    void longRowsScrollSideways();
    void codeTooLongToShowIsCutAndKept_data();
    void codeTooLongToShowIsCutAndKept();
    void selectAndCopyWithMouseAndKeys();
    void copyFromTheContextMenu();
    void typingChangesNothing();
    void screenReadersReachEveryRow();

private:
    // Stores the entries and waits until the view has them.
    void receiveAndShow(const QByteArray &lines);

    std::unique_ptr<ScanCodes> m_codes;
    std::unique_ptr<ScanListView> m_view;
};

void TestScanList::init()
{
    m_codes = std::make_unique<ScanCodes>();
    m_view = std::make_unique<ScanListView>();
    m_view->setModel(m_codes.get());
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->resize(349, 209);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestScanList::cleanup()
{
    m_view.reset();
    m_codes.reset();
}

void TestScanList::receiveAndShow(const QByteArray &lines)
{
    m_codes->append(lines);
    QTRY_COMPARE(m_codes->rowCount(), m_codes->entryCount());
    QApplication::processEvents();
}

void TestScanList::everyCodeIsOneRowInOrder()
{
    receiveAndShow("123\r\n" "\xe9t\xe9\r\n" "\r\n");
    receiveAndShow("4 5\r\n");
    QCOMPARE(shownRows(*m_codes), (QStringList{"123", "\u00e9t\u00e9", "", "4 5"}));
    QCOMPARE(m_codes->bytes(), QByteArray("123\r\n\xe9t\xe9\r\n\r\n4 5\r\n"));
    QCOMPARE(m_codes->entryCount(), 4);

    // Rows are laid out one under the other.
    for (int row = 1; row < 4; ++row)
        QVERIFY(m_view->visualRect(m_codes->index(row)).top()
                >= m_view->visualRect(m_codes->index(row - 1)).bottom());

    m_codes->clear();
    QCOMPARE(m_codes->rowCount(), 0);
    QCOMPARE(m_codes->entryCount(), 0);
    QCOMPARE(m_codes->bytes(), QByteArray());
    receiveAndShow("1\r\n");
    QCOMPARE(shownRows(*m_codes), QStringList{"1"});
}

void TestScanList::codesCloseTogetherAreShownTogether()
{
    QSignalSpy inserted(m_codes.get(), &QAbstractItemModel::rowsInserted);

    // After a quiet spell: at once, however many come in one piece.
    m_codes->append(entries(0, 3));
    QCOMPARE(insertions(inserted), (QList<QPair<int, int>>{{0, 2}}));

    // Right behind it: stored at once, for a save, but shown with the next showing, together.
    m_codes->append(entries(3, 1));
    m_codes->append(entries(4, 2));
    QCOMPARE(m_codes->entryCount(), 6);
    QVERIFY(m_codes->bytes().endsWith(entries(5, 1)));
    QCOMPARE(m_codes->rowCount(), 3);
    QTRY_COMPARE(inserted.size(), 2);
    QCOMPARE(insertions(inserted).last(), (QPair<int, int>{3, 5}));
    QCOMPARE(m_codes->rowCount(), 6);

    // A clear drops what was still waiting to be shown, and the next code is shown at once.
    m_codes->append(entries(6, 1));
    m_codes->clear();
    m_codes->append(entries(7, 1));
    QCOMPARE(insertions(inserted).last(), (QPair<int, int>{0, 0}));
    m_codes->clear();
    QVERIFY(nothingHappensWithin(2 * ScanCodes::StreamHoldMs,
                                 [&] { return inserted.size() != 3 || m_codes->rowCount() != 0; }));

    m_codes->append(entries(7, 1));
    QCOMPARE(insertions(inserted).last(), (QPair<int, int>{0, 0}));
    QCOMPARE(shownRows(*m_codes), QStringList{"000000000007"});
}

void TestScanList::showingsKeepTheirDistanceUnderAStream()
{
    // A code every 5 ms for 0.6 s, faster than any scanner's line, then a lone code after a pause.
    QSignalSpy inserted(m_codes.get(), &QAbstractItemModel::rowsInserted);
    constexpr int Count = 120;
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    int sent = 0;
    connect(&sender, &QTimer::timeout, this, [&] {
        m_codes->append(entries(sent++, 1));
        if (sent == Count)
            sender.stop();
    });
    QElapsedTimer clock;
    clock.start();
    sender.start(5);
    QTRY_COMPARE(m_codes->rowCount(), Count);
    const qint64 elapsed = clock.elapsed();

    // The first code at once, one short hold, then long holds: short holds alone would make
    // about twice as many showings.
    const QList<QPair<int, int>> ranges = insertions(inserted);
    QCOMPARE(ranges.first(), (QPair<int, int>{0, 0}));
    QVERIFY2(ranges.size() <= 2 + elapsed / ScanCodes::StreamHoldMs,
             qPrintable(QStringLiteral("%1 showings in %2 ms").arg(ranges.size()).arg(elapsed)));
    int next = 0;
    for (const auto &[first, last] : ranges) {
        QCOMPARE(first, next);
        next = last + 1;
    }
    QCOMPARE(next, Count);

    // Once the stream has been quiet for a long hold, a code is shown the moment it arrives.
    QVERIFY(nothingHappensWithin(ScanCodes::StreamHoldMs + 10, [&] { return inserted.size() != ranges.size(); }));
    m_codes->append(entries(Count, 1));
    QCOMPARE(insertions(inserted).last(), (QPair<int, int>{Count, Count}));
}

void TestScanList::aFloodIsShownOnceItStops()
{
    // A stream on: codes wait for the long hold.
    QSignalSpy inserted(m_codes.get(), &QAbstractItemModel::rowsInserted);
    m_codes->append(entries(0, 1));
    m_codes->append(entries(1, 1));
    QTRY_COMPARE(inserted.size(), 2);
    QElapsedTimer clock;
    clock.start();
    m_codes->append(entries(2, 1));

    // Stored codes handed over in pieces: shown together once the pieces stop, before the hold ends.
    m_codes->append(entries(3, ScanCodes::FloodEntries));
    QCoreApplication::processEvents(); // the next piece comes back to back
    m_codes->append(entries(3 + ScanCodes::FloodEntries, ScanCodes::FloodEntries));
    QVERIFY(inserted.wait(1000));
    QCOMPARE(inserted.size(), 3);
    QVERIFY2(clock.elapsed() < ScanCodes::StreamHoldMs / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(insertions(inserted).last(), (QPair<int, int>{2, 2 + 2 * ScanCodes::FloodEntries}));

    // A piece smaller than a flood waits for the hold, as a scanner's codes do.
    m_codes->append(entries(100, ScanCodes::FloodEntries - 1));
    QVERIFY(nothingHappensWithin(ScanCodes::StreamHoldMs / 2, [&] { return inserted.size() != 3; }));
    QTRY_COMPARE(inserted.size(), 4);

    // After a quiet spell, too, the pieces are shown together: not the first one alone at once.
    QVERIFY(nothingHappensWithin(ScanCodes::StreamHoldMs + 10, [&] { return inserted.size() != 4; }));
    const int shown = m_codes->rowCount();
    m_codes->append(entries(200, ScanCodes::FloodEntries));
    QCOMPARE(inserted.size(), 4);
    QCoreApplication::processEvents(); // the next piece comes back to back
    m_codes->append(entries(200 + ScanCodes::FloodEntries, ScanCodes::FloodEntries));
    QVERIFY(inserted.wait(1000));
    QCOMPARE(insertions(inserted).last(), (QPair<int, int>{shown, shown + 2 * ScanCodes::FloodEntries - 1}));
}

void TestScanList::followsTheEndOnlyWhenShowingIt()
{
    QScrollBar *bar = m_view->verticalScrollBar();
    const QRect view = m_view->viewport()->rect();
    receiveAndShow(entries(0, 100));
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.contains(m_view->visualRect(m_codes->index(99))));

    // One at a time, as a scanner sends them: the last stays in view.
    for (int n = 100; n < 105; ++n)
        receiveAndShow(entries(n, 1));
    QVERIFY(view.contains(m_view->visualRect(m_codes->index(104))));
    QCOMPARE(m_view->indexAt(m_view->visualRect(m_codes->index(104)).center()).row(), 104);

    // Someone reading further up is left where they are.
    bar->setValue(bar->maximum() / 10);
    const int readerAt = bar->value();
    const int topRow = m_view->indexAt(QPoint(5, 5)).row();
    receiveAndShow(entries(105, 5));
    QCOMPARE(bar->value(), readerAt);
    QCOMPARE(m_view->indexAt(QPoint(5, 5)).row(), topRow);
    QVERIFY(!view.intersects(m_view->visualRect(m_codes->index(109))));

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    receiveAndShow(entries(110, 5));
    QVERIFY(view.contains(m_view->visualRect(m_codes->index(114))));

    // A clear while reading further up starts a list that follows its end.
    bar->setValue(0);
    m_codes->clear();
    receiveAndShow(entries(0, 100));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view.contains(m_view->visualRect(m_codes->index(99))));
}

void TestScanList::aShowingRepaintsOnlyTheNewRows()
{
    // (Following the end, the view scrolls what is painted up; whether that is a copy or a repaint
    // is the platform's matter.) Reading further up: rows added below the view paint nothing.
    receiveAndShow(entries(0, 100));
    m_view->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    PaintedRegions painted;
    m_view->viewport()->installEventFilter(&painted);
    QTest::qWait(ScanCodes::StreamHoldMs);
    m_codes->append(entries(100, 2));
    QVERIFY(nothingHappensWithin(100, [&] { return !painted.regions.isEmpty(); }));

    // A short list: the new row is painted where it lands, below the others.
    m_codes->clear();
    receiveAndShow(entries(0, 2));
    QApplication::processEvents();
    painted.regions.clear();
    QTest::qWait(ScanCodes::StreamHoldMs);
    m_codes->append(entries(2, 1));
    QTRY_VERIFY(!painted.regions.isEmpty());
    QVERIFY(painted.regions.first().boundingRect().contains(m_view->visualRect(m_codes->index(2))));
    QVERIFY(!painted.regions.first().intersects(m_view->visualRect(m_codes->index(0))));
}

void TestScanList::theScrollBarRepaintsOnlyWhenItLooksDifferent()
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // What the bar shows on screen (the window's backing store).
    const auto onScreen = [&] {
        const QPoint at = bar->mapTo(m_view.get(), QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(m_view->winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage();
    };
    const auto showOneAtATime = [&](int first, int count) {
        for (int n = first; n < first + count; ++n) {
            QTest::qWait(ScanCodes::StreamHoldMs);
            receiveAndShow(entries(n, 1));
        }
    };

    // A long list followed at its end: the handle is as short as the style draws it and stays at the
    // bottom, so showings of new rows leave the bar as it was.
    receiveAndShow(entries(0, 5000));
    PaintedRegions painted;
    bar->installEventFilter(&painted);
    showOneAtATime(5000, 3);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(painted.regions.isEmpty());
    bar->setValue(0);
    QTRY_VERIFY(!painted.regions.isEmpty());

    // A short list, whose handle shrinks and moves with every showing: the bar on screen is the
    // one a full repaint draws.
    m_codes->clear();
    receiveAndShow(entries(0, 12));
    showOneAtATime(12, 4);
    QCOMPARE(bar->value(), bar->maximum());
    const QImage shown = onScreen();
    bar->repaint();
    QCOMPARE(shown, onScreen());
}

void TestScanList::rowsLookAsTheStyleDrawsThem()
{
    // Plain, selected and current rows, a Latin-1 code and an empty one.
    receiveAndShow("123456789012\r\n" "\xe9t\xe9 W\r\n" "\r\n" "42\r\n");
    m_view->setCurrentIndex(m_codes->index(3));
    m_view->selectionModel()->select(m_codes->index(1), QItemSelectionModel::Select);
    const QImage ours = m_view->viewport()->grab().toImage();
    QStyledItemDelegate styled;
    m_view->setItemDelegate(&styled);
    const QImage theStyles = m_view->viewport()->grab().toImage();

    // Glyph edges may be smoothed a little differently; where the text lies and its colour must be
    // the same, and the row's own colour.
    for (int row = 0; row < 4; ++row) {
        const QRect cell = m_view->visualRect(m_codes->index(row));
        const Ink mine = inkOf(ours, cell), style = inkOf(theStyles, cell);
        QCOMPARE(mine.box, style.box);
        QVERIFY(qAbs(mine.darkest - style.darkest) <= 32 && qAbs(mine.lightest - style.lightest) <= 32);
        QCOMPARE(ours.pixel(cell.right() - 2, cell.center().y()), theStyles.pixel(cell.right() - 2, cell.center().y()));
    }
}

void TestScanList::longRowsScrollSideways()
{
    QScrollBar *sideways = m_view->horizontalScrollBar();
    receiveAndShow(entries(0, 3));
    QCOMPARE(sideways->maximum(), 0);

    // Not the last row: the width must not come from the last one alone.
    const QByteArray longCode(300, 'W');
    receiveAndShow(longCode + "\r\n");
    receiveAndShow(entries(3, 2));
    const int width = m_view->fontMetrics().horizontalAdvance(QString::fromLatin1(longCode));
    QVERIFY2(sideways->maximum() >= width - m_view->viewport()->width(),
             qPrintable(QStringLiteral("%1 for %2 px").arg(sideways->maximum()).arg(width)));
    QVERIFY(m_view->visualRect(m_codes->index(3)).width() >= width);

    // Scrolled fully sideways, the end of the long code is in view; nothing wraps.
    sideways->setValue(sideways->maximum());
    const QRect longRow = m_view->visualRect(m_codes->index(3));
    QVERIFY(longRow.right() <= m_view->viewport()->width() + m_view->fontMetrics().maxWidth());
    QCOMPARE(longRow.height(), m_view->visualRect(m_codes->index(0)).height());

    // A view made narrower finds rows that fitted before and no longer do.
    m_codes->clear();
    QTRY_COMPARE(sideways->maximum(), 0);
    const QByteArray fitting(20, 'W');
    receiveAndShow(fitting + "\r\n" "1\r\n");
    QCOMPARE(sideways->maximum(), 0);
    m_view->resize(100, 209);
    QTRY_VERIFY(sideways->maximum() > 0);
}

void TestScanList::codeTooLongToShowIsCutAndKept_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("cut");
    QTest::newRow("one short of the limit") << ScanCodes::ShownLength - 1 << false;
    QTest::newRow("at the limit") << int(ScanCodes::ShownLength) << false;
    QTest::newRow("one past the limit") << ScanCodes::ShownLength + 1 << true;
    QTest::newRow("10 MB of line noise") << 10 * 1024 * 1024 << true;
}

// Between two ordinary codes: every byte is kept for DATA.TXT and the copy, the row shows what a
// line can, and the view lays out no more than that.
void TestScanList::codeTooLongToShowIsCutAndKept()
{
    QFETCH(int, length);
    QFETCH(bool, cut);
    QByteArray code(length, 'N');
    code.back() = 'Z';
    const QByteArray entries = "1\r\n" + code + "\r\n" "2\r\n";
    receiveAndShow(entries);
    QCOMPARE(m_codes->bytes(), entries);

    const QString shown = m_codes->index(1).data().toString();
    const QString whole = QString::fromLatin1(code);
    if (cut)
        QCOMPARE(shown, whole.first(ScanCodes::ShownLength - 1) + QChar(0x2026));
    else
        QCOMPARE(shown, whole);
    QCOMPARE(m_codes->index(1).data(ScanCodes::LengthRole).toLongLong(), shown.size());
    QCOMPARE(shownRows(*m_codes).first(), QStringLiteral("1"));
    QCOMPARE(shownRows(*m_codes).last(), QStringLiteral("2"));

    // The column is as wide as the row shown, not as the code.
    const int shownWidth = m_view->fontMetrics().horizontalAdvance(shown);
    QVERIFY(m_view->columnWidth(0) >= shownWidth);
    QVERIFY2(m_view->columnWidth(0) <= shownWidth + 4 * m_view->fontMetrics().maxWidth(),
             qPrintable(QStringLiteral("%1 px for a row of %2 px").arg(m_view->columnWidth(0)).arg(shownWidth)));

    // A screen reader reads the row as shown; a copy takes the whole code.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->tableInterface()->cellAt(1, 0)->text(QAccessible::Name), shown);
    m_view->selectRow(1);
    QCOMPARE(m_view->selectedText(), whole + QLatin1Char('\n'));
}

void TestScanList::selectAndCopyWithMouseAndKeys()
{
    receiveAndShow("111\r\n" "222\r\n" "333\r\n" "444\r\n");
    QWidget *viewport = m_view->viewport();
    auto centre = [&](int row) { return m_view->visualRect(m_codes->index(row)).center(); };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(1));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, centre(2));
    QCOMPARE(m_view->selectedText(), QStringLiteral("222\n333\n"));
    QTest::keySequence(m_view.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("222\n333\n"));

    // Ctrl adds a row apart from the others; the copy keeps the list's order.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre(0));
    QTest::keySequence(m_view.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("111\n222\n333\n"));

    QTest::keyClick(m_view.get(), Qt::Key_End);
    QCOMPARE(m_view->selectedText(), QStringLiteral("444\n"));
    QTest::keyClick(m_view.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(m_view->selectedText(), QStringLiteral("111\n222\n333\n444\n"));
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(m_view->selectedText(), QStringLiteral("222\n"));
    QTest::keySequence(m_view.get(), QKeySequence::SelectAll);
    QCOMPARE(m_view->selectedText(), QStringLiteral("111\n222\n333\n444\n"));

    // With nothing selected, copying leaves the clipboard alone.
    m_view->clearSelection();
    QTest::keySequence(m_view.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("111\n222\n333\n"));
}

void TestScanList::copyFromTheContextMenu()
{
    receiveAndShow("111\r\n" "222\r\n");
    QGuiApplication::clipboard()->clear();
    QStringList offered;
    QStringList enabled;
    auto openMenuAndChoose = [&](const QString &choice) {
        offered.clear();
        enabled.clear();
        QTimer::singleShot(0, this, [&, choice] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                offered << action->text();
                if (action->isEnabled())
                    enabled << action->text();
            }
            for (QAction *action : menu->actions()) {
                if (action->text() == choice && action->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            menu->close();
        });
        const QPoint at = m_view->visualRect(m_codes->index(1)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, m_view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_view->viewport(), &request);
    };

    // Nothing selected: Copy is there but cannot be chosen.
    openMenuAndChoose(QStringLiteral("&Copy"));
    QCOMPARE(offered, (QStringList{"&Copy", "Select All"}));
    QCOMPARE(enabled, QStringList{"Select All"});
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());

    openMenuAndChoose(QStringLiteral("Select All"));
    QCOMPARE(m_view->selectedText(), QStringLiteral("111\n222\n"));
    openMenuAndChoose(QStringLiteral("&Copy"));
    QCOMPARE(enabled, (QStringList{"&Copy", "Select All"}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("111\n222\n"));
}

void TestScanList::typingChangesNothing()
{
    receiveAndShow("123\r\n");
    QVERIFY(!(m_codes->flags(m_codes->index(0)) & Qt::ItemIsEditable));
    m_view->setCurrentIndex(m_codes->index(0));
    QTest::keyClicks(m_view.get(), "abc");
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(m_view.get(), key);
    QTest::keySequence(m_view.get(), QKeySequence::Paste);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {},
                       m_view->visualRect(m_codes->index(0)).center());
    QVERIFY(m_view->findChildren<QLineEdit *>().isEmpty()); // no editor opened
    QCOMPARE(shownRows(*m_codes), QStringList{"123"});
    QCOMPARE(m_codes->bytes(), QByteArray("123\r\n"));
}

void TestScanList::screenReadersReachEveryRow()
{
    m_view->setAccessibleName(QStringLiteral("Scanned codes"));
    receiveAndShow("123\r\n" "\xe9t\xe9\r\n" "789\r\n");
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.get());
    QVERIFY(list);
    // A one-column table: each code a cell of its own row.
    QCOMPARE(list->role(), QAccessible::Table);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Scanned codes"));
    QVERIFY(list->tableInterface());
    QCOMPARE(list->tableInterface()->rowCount(), 3);
    QCOMPARE(list->tableInterface()->columnCount(), 1);

    QStringList read;
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface *item = list->tableInterface()->cellAt(row, 0);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::Cell);
        QVERIFY(item->state().selectable);
        QVERIFY(!item->state().editable);
        read << item->text(QAccessible::Name);
    }
    QCOMPARE(read, (QStringList{"123", "\u00e9t\u00e9", "789"}));

    // The current row is what a screen reader announces on focus.
    m_view->setFocus();
    m_view->setCurrentIndex(m_codes->index(2));
    QAccessibleInterface *focused = list->focusChild();
    QVERIFY(focused);
    QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("789"));
}

QTEST_MAIN(TestScanList)
#include "tst_scanlist.moc"
