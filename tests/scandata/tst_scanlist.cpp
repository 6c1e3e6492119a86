#include "ScanList.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

namespace {

QList<QByteArray> codes(int first, int count)
{
    QList<QByteArray> lines;
    for (int n = first; n < first + count; ++n)
        lines.append(QByteArray::number(n).rightJustified(12, '0'));
    return lines;
}

// The regions painted on the widgets it watches, in order.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    QList<QPair<QObject *, QRegion>> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted.append({watched, static_cast<QPaintEvent *>(event)->region()});
        return false;
    }
};

// Pixels in rect of image that differ from the list's background.
int inkIn(const QImage &image, const QRect &rect, QRgb background)
{
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}

} // namespace

class TestScanList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void textIsEveryRowWithALineFeed();
    void offsetsAndRows();
    void followsTheEndOnlyWhenShowingIt();
    void appendingPaintsOnlyTheNewRow();
    void rowsAreDrawnWhereTheyAre();
    void rowsLookAsThePainterDrawsText_data();
    void rowsLookAsThePainterDrawsText();
    void longRowsScrollSideways();
    void selectAndCopyWithMouseAndKeys();
    void typingChangesNothing();
    void clearEmptiesEverything();
    void screenReadersSeeTheText();

private:
    std::unique_ptr<ScanList> m_list;
};

void TestScanList::init()
{
    m_list = std::make_unique<ScanList>();
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->resize(349, 209);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void TestScanList::cleanup()
{
    m_list.reset();
}

void TestScanList::textIsEveryRowWithALineFeed()
{
    m_list->appendLines({"123", "\xe9t\xe9", ""});
    m_list->appendLines({"4 5"});
    QCOMPARE(m_list->lineCount(), 4);
    QCOMPARE(m_list->text(), QStringLiteral("123\n\u00e9t\u00e9\n\n4 5\n"));
    QCOMPARE(m_list->line(1), QByteArray("\xe9t\xe9"));
    QCOMPARE(m_list->line(2), QByteArray());
}

void TestScanList::offsetsAndRows()
{
    m_list->appendLines({"12", "", "3456"}); // "12\n\n3456\n"
    const QList<QPair<int, int>> offsetToRow{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {8, 2}};
    for (const auto &[offset, row] : offsetToRow)
        QCOMPARE(m_list->rowAtOffset(offset), row);
    QCOMPARE(m_list->offsetOfRow(0), 0);
    QCOMPARE(m_list->offsetOfRow(1), 3);
    QCOMPARE(m_list->offsetOfRow(2), 4);
    QCOMPARE(m_list->offsetOfRow(3), 9); // one past the last row: the end of the text

    // Any stretch of the text, across rows and past either end.
    QCOMPARE(m_list->text(1, 6), QStringLiteral("2\n\n34"));
    QCOMPARE(m_list->text(3, 4), QStringLiteral("\n"));
    QCOMPARE(m_list->text(-5, 2), QStringLiteral("12"));
    QCOMPARE(m_list->text(6, 99), QStringLiteral("56\n"));
    QCOMPARE(m_list->text(4, 4), QString());
}

void TestScanList::followsTheEndOnlyWhenShowingIt()
{
    QScrollBar *bar = m_list->verticalScrollBar();
    m_list->appendLines(codes(0, 100));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    const QRect view = m_list->viewport()->rect();
    QVERIFY(view.contains(m_list->rowRect(99)));

    // One at a time, as a scanner sends them: the last stays in view.
    for (const QByteArray &code : codes(100, 30))
        m_list->appendLines({code});
    QVERIFY(view.contains(m_list->rowRect(129)));
    QCOMPARE(m_list->rowAt(m_list->rowRect(129).center()), 129);

    // Someone reading further up is left where they are.
    bar->setValue(10);
    const int topRow = m_list->rowAt(QPoint(5, m_list->rowRect(10).center().y()));
    m_list->appendLines(codes(130, 5));
    QCOMPARE(bar->value(), 10);
    QCOMPARE(topRow, 10);
    QVERIFY(!view.intersects(m_list->rowRect(134)));
}

void TestScanList::appendingPaintsOnlyTheNewRow()
{
    // Enough rows for the handle to be at its smallest, at the end.
    m_list->appendLines(codes(0, 400));
    QApplication::processEvents();
    PaintSpy spy{m_list->viewport(), m_list->verticalScrollBar()};
    const int lineHeight = m_list->rowRect(1).top() - m_list->rowRect(0).top();

    for (const QByteArray &code : codes(400, 5)) {
        m_list->appendLines({code});
        QApplication::processEvents();
    }
    QCOMPARE(spy.painted.size(), 5);
    for (const auto &[widget, region] : spy.painted) {
        QCOMPARE(widget, m_list->viewport());
        QVERIFY2(region.boundingRect().height() <= 2 * lineHeight,
                 qPrintable(QStringLiteral("painted %1 px high").arg(region.boundingRect().height())));
    }

    // When the handle does move, the scroll bar is drawn again.
    spy.painted.clear();
    m_list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    QVERIFY(std::any_of(spy.painted.cbegin(), spy.painted.cend(),
                        [&](const auto &paint) { return paint.first == m_list->verticalScrollBar(); }));
}

void TestScanList::rowsAreDrawnWhereTheyAre()
{
    m_list->appendLines({"HELLO", "WORLD"});
    QApplication::processEvents();
    const QImage shot = m_list->viewport()->grab().toImage();
    const QRgb background = m_list->palette().color(QPalette::Base).rgb();
    QVERIFY(inkIn(shot, m_list->rowRect(0), background) > 20);
    QVERIFY(inkIn(shot, m_list->rowRect(1), background) > 20);
    QCOMPARE(inkIn(shot, m_list->rowRect(2), background), 0);

    // A selected row is drawn in the highlight colour.
    m_list->selectRows(1, 1);
    const QImage selected = m_list->viewport()->grab().toImage();
    const QRect row1 = m_list->rowRect(1);
    QCOMPARE(QColor(selected.pixel(row1.right() - 2, row1.center().y())),
             m_list->palette().color(QPalette::Highlight));
}

void TestScanList::rowsLookAsThePainterDrawsText_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("digits") << QByteArray("0123456789012");
    QTest::newRow("code 39 set") << QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
    QTest::newRow("lower case") << QByteArray("abcdefghijklmnopqrstuvwxyz");
    QTest::newRow("8-bit") << QByteArray("\xe9t\xe9 \xc4\xd6\xdc\xdf");
    QTest::newRow("control characters") << QByteArray("a\tb\x01c");
}

void TestScanList::rowsLookAsThePainterDrawsText()
{
    QFETCH(QByteArray, code);
    m_list->appendLines({code});
    QApplication::processEvents();
    const QRect row = m_list->rowRect(0);
    const QImage shown = m_list->viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);

    QImage expected(row.size() * shown.devicePixelRatio(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(shown.devicePixelRatio());
    expected.fill(m_list->palette().color(QPalette::Base));
    QPainter painter(&expected);
    painter.setFont(m_list->font());
    painter.setPen(m_list->palette().color(QPalette::Text));
    painter.drawText(QPoint(m_list->textLeft(), m_list->fontMetrics().ascent()), QString::fromLatin1(code));
    painter.end();
    QCOMPARE(shown, expected);
}

void TestScanList::longRowsScrollSideways()
{
    QScrollBar *sideways = m_list->horizontalScrollBar();
    m_list->appendLines(codes(0, 3));
    QCOMPARE(sideways->maximum(), 0);
    const QByteArray longCode(300, 'W');
    m_list->appendLines({longCode});
    const int width = m_list->fontMetrics().horizontalAdvance(QString::fromLatin1(longCode));
    QVERIFY(sideways->maximum() >= width - m_list->viewport()->width());
    sideways->setValue(sideways->maximum());
    QVERIFY(m_list->textLeft() + width <= m_list->viewport()->width());
}

void TestScanList::selectAndCopyWithMouseAndKeys()
{
    m_list->appendLines({"111", "222", "333", "444"});
    QWidget *view = m_list->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, m_list->rowRect(1).center());
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, m_list->rowRect(2).center());
    QCOMPARE(m_list->selectedText(), QStringLiteral("222\n333\n"));
    QTest::keySequence(m_list.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("222\n333\n"));

    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QCOMPARE(m_list->selectedText(), QStringLiteral("444\n"));
    QTest::keyClick(m_list.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(m_list->selectedText(), QStringLiteral("111\n222\n333\n444\n"));
    QTest::keyClick(m_list.get(), Qt::Key_Up);
    QCOMPARE(m_list->selectedText(), QStringLiteral("111\n"));
    QTest::keySequence(m_list.get(), QKeySequence::SelectAll);
    QCOMPARE(m_list->selectedText(), m_list->text());

    // A click below the last row selects nothing; copying then leaves the clipboard alone.
    QTest::mouseClick(view, Qt::LeftButton, {}, m_list->rowRect(6).center());
    QCOMPARE(m_list->selectionFirst(), -1);
    QTest::keySequence(m_list.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("222\n333\n"));
}

void TestScanList::typingChangesNothing()
{
    m_list->appendLines({"123"});
    QTest::keyClicks(m_list.get(), "abc");
    QTest::keyClick(m_list.get(), Qt::Key_Return);
    QTest::keyClick(m_list.get(), Qt::Key_Backspace);
    QTest::keySequence(m_list.get(), QKeySequence::Paste);
    QCOMPARE(m_list->text(), QStringLiteral("123\n"));
}

void TestScanList::clearEmptiesEverything()
{
    m_list->appendLines(codes(0, 50));
    m_list->appendLines({QByteArray(300, 'W')});
    m_list->selectAll();
    m_list->clear();
    QCOMPARE(m_list->lineCount(), 0);
    QCOMPARE(m_list->text(), QString());
    QCOMPARE(m_list->selectionFirst(), -1);
    QCOMPARE(m_list->verticalScrollBar()->maximum(), 0);
    QCOMPARE(m_list->horizontalScrollBar()->maximum(), 0);
    m_list->appendLines({"1"});
    QCOMPARE(m_list->text(), QStringLiteral("1\n"));
}

void TestScanList::screenReadersSeeTheText()
{
    m_list->setAccessibleName(QStringLiteral("Scanned codes"));
    m_list->appendLines({"123", "456", "789"});
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_list.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Scanned codes"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("123\n456\n789\n"));
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);

    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 12);
    QCOMPARE(text->text(4, 7), QStringLiteral("456"));
    int start = -1;
    int end = -1;
    text->textAtOffset(5, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(start, 4);

    // Its selection is the list's, both ways.
    QCOMPARE(text->selectionCount(), 0);
    m_list->selectRows(1, 2);
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("456\n789\n"));
    text->setSelection(0, 0, 2);
    QCOMPARE(m_list->selectedText(), QStringLiteral("123\n"));

    // Characters are where the list draws them.
    const QRect five = text->characterRect(5);
    QVERIFY(m_list->viewport()->rect().contains(m_list->viewport()->mapFromGlobal(five.center())));
    QCOMPARE(text->offsetAtPoint(five.center()), 5);
}

QTEST_MAIN(TestScanList)
#include "tst_scanlist.moc"
