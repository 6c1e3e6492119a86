/*
 * Checks the texts of the ASCII table, how its codes are split into column groups, and the page
 * that draws them. The text and group tests call plain functions and need no window. The page
 * tests each build their own page and find its widgets by object name, then compare properties,
 * measure the ink in a grabbed picture or leave the page through its button. No test depends on
 * another having run.
 */
#include "AsciiTable.h"
#include "AsciiTablePicture.h"
#include "ascii.h"

#include "ModalWatcher.h"
#include "WidgetActions.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

// The ASCII table page and the table it draws.
class TestAscii : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void everyControlCharacterIsNamed();
    void groupsHoldEveryCodeOnceInOrder();

    void pageLayout();
    void everyRowKeepsItsInkInsideIt();
    void quitClosesThePage();
};

// The rows cover both sides of each border between control and printable characters: 1f and 20,
// then 7e and 7f. The column names and types here must match the QFETCH lines in rows().
void TestAscii::rows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("character");
    QTest::newRow("NUL") << 0x00 << "00" << "0" << "NUL (null)";
    // Hexadecimal text is padded to two digits, decimal text is not: code 9 gives "09" and "9".
    QTest::newRow("tab") << 0x09 << "09" << "9" << "HT (horizontal tab)";
    QTest::newRow("line feed, lower-case hex") << 0x0A << "0a" << "10" << "LF (line feed)";
    QTest::newRow("carriage return") << 0x0D << "0d" << "13" << "CR (carriage return)";
    QTest::newRow("escape") << 0x1B << "1b" << "27" << "ESC (escape)";
    QTest::newRow("unit separator") << 0x1F << "1f" << "31" << "US (unit separator)";
    // The blank has an abbreviation but no name in brackets, so it fits neither form checked in
    // everyControlCharacterIsNamed.
    QTest::newRow("blank") << 0x20 << "20" << "32" << "SP";
    QTest::newRow("digit") << 0x30 << "30" << "48" << "0";
    QTest::newRow("A") << 0x41 << "41" << "65" << "A";
    QTest::newRow("ampersand") << 0x26 << "26" << "38" << "&";
    QTest::newRow("z") << 0x7A << "7a" << "122" << "z";
    QTest::newRow("tilde") << 0x7E << "7e" << "126" << "~";
    QTest::newRow("DEL") << 0x7F << "7f" << "127" << "DEL (delete)";
}

void TestAscii::rows()
{
    QFETCH(int, code);
    QFETCH(QString, hex);
    QFETCH(QString, decimal);
    QFETCH(QString, character);
    QCOMPARE(AsciiHexText(code), hex);
    QCOMPARE(AsciiDecimalText(code), decimal);
    QCOMPARE(AsciiCharacterText(code), character);
}

void TestAscii::everyControlCharacterIsNamed()
{
    QStringList abbreviations;
    for (int code = 0; code < AsciiCodeCount; ++code) {
        const QString text = AsciiCharacterText(code);
        const bool control = code < 0x20 || code == 0x7F;
        // Control characters: "ABBR (name)"; the others: the printable character itself.
        if (control) {
            // indexOf gives -1 when there is no bracket, so the test for at least 2 also catches a
            // missing name. "HT (horizontal tab)" gives exactly 2.
            const qsizetype open = text.indexOf(QLatin1String(" ("));
            QVERIFY2(open >= 2 && text.endsWith(QLatin1Char(')')), qPrintable(text));
            abbreviations << text.left(open);
        } else if (code != 0x20) {
            QCOMPARE(text, QString(QChar(code)));
        }
    }
    abbreviations.removeDuplicates();
    // Codes 0 to 31 and 127 make 33. Two codes sharing an abbreviation would leave fewer after the
    // duplicates are removed.
    QCOMPARE(abbreviations.size(), 33);
}

void TestAscii::groupsHoldEveryCodeOnceInOrder()
{
    const QList<AsciiColumnGroup> groups = AsciiColumnGroups();
    QCOMPARE(groups.size(), 4);
    // First and last code of each group, both inclusive: 32, 35, 35 and 26 codes, together 128.
    const QList<std::pair<int, int>> expected = {{0x00, 0x1F}, {0x20, 0x42}, {0x43, 0x65}, {0x66, 0x7F}};
    // The code the next group has to start with. A gap or an overlap between two groups shows as a
    // mismatch, and the final value proves that the last code is reached.
    int next = 0;
    for (int g = 0; g < groups.size(); ++g) {
        QCOMPARE(groups.at(g).first, expected.at(g).first);
        QCOMPARE(groups.at(g).last, expected.at(g).second);
        QCOMPARE(groups.at(g).first, next);
        next = groups.at(g).last + 1;
    }
    QCOMPARE(next, AsciiCodeCount);
}

void TestAscii::pageLayout()
{
    ascii page;
    QCOMPARE(page.objectName(), QStringLiteral("ascii"));
    QCOMPARE(page.windowTitle(), QStringLiteral("ASCII TABLE for prefix / suffix characters selection"));
    QCOMPARE(page.size(), QSize(1152, 582));
    QCOMPARE(page.palette().color(QPalette::Window), QColor(224, 224, 224));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("Use the HEX column values for PEFIXES and SUFFIXES"));
    auto *picture = page.findChild<AsciiTablePicture *>(QStringLiteral("Picture1"));
    // A failed QVERIFY returns from the test, so the pointer is not used when the picture is
    // missing.
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(1140, 484));
    auto *quit = page.findChild<QToolButton *>(QStringLiteral("Command3"));
    QCOMPARE(quit->text(), QStringLiteral("Quit"));
    QCOMPARE(quit->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!quit->icon().isNull());
    // Everything lies inside the client area, nothing overlaps the picture.
    for (QWidget *w : page.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Only direct children are visited, because geometry() is relative to the parent and can
        // be compared with page.rect() only for them.
        QVERIFY2(page.rect().contains(w->geometry()), qPrintable(w->objectName()));
        if (w != picture)
            QVERIFY2(!picture->geometry().intersects(w->geometry()), qPrintable(w->objectName()));
    }
}

// The picture as the page shows it: every cell has ink inside its own row, and no glyph reaches
// across the line between two rows (the underscore of 5f sits just above the line to 60).
void TestAscii::everyRowKeepsItsInkInsideIt()
{
    ascii page;
    auto *picture = page.findChild<AsciiTablePicture *>(QStringLiteral("Picture1"));
    // One byte per pixel, which lets hasInk index a scan line directly by column.
    const QImage shot = picture->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // Two pixels on each side are left out of the table area. A grab of 1140 by 484 pixels leaves
    // 1136 by 480.
    const QRectF table = QRectF(shot.rect()).adjusted(2, 2, -2, -2);
    const qreal xScale = table.width() / AsciiTablePicture::NaturalWidth;

    const QList<AsciiColumnGroup> groups = AsciiColumnGroups();
    int lines = 0; // the header and the longest group
    for (const AsciiColumnGroup &group : groups)
        lines = std::max(lines, 1 + group.last - group.first + 1);
    // The longest groups have 35 codes, so with the header there are 36 lines, and 480 pixels give
    // 13.33 per line. Shorter groups use the same height and end earlier.
    const qreal lineHeight = table.height() / lines;
    const qreal groupWidth = table.width() / groups.size();
    // The three cells of a group, clear of the rules between them.
    const QList<std::pair<qreal, qreal>> cells = {{3, 42}, {47, 106}, {111, 280}};

    // Looks for one dark pixel in the area. The left edge is rounded up and the right edge down,
    // so columns only partly inside the cell are not counted; bottom is exclusive.
    const auto hasInk = [&](qreal left, qreal right, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const uchar *pixels = shot.constScanLine(y);
            for (int x = qCeil(left); x < qFloor(right); ++x)
                if (pixels[x] < 128)
                    return true;
        }
        return false;
    };

    for (int g = 0; g < groups.size(); ++g) {
        const int rowCount = groups.at(g).last - groups.at(g).first + 1;
        for (const auto &[from, to] : cells) {
            const qreal left = table.left() + g * groupWidth + from * xScale;
            const qreal right = table.left() + g * groupWidth + to * xScale;
            // Line 0 is the header; line k shows the code first + k - 1.
            for (int line = 0; line <= rowCount; ++line) {
                const int top = qCeil(table.top() + line * lineHeight);
                const int bottom = qFloor(table.top() + (line + 1) * lineHeight);
                const QString what = line == 0 ? QStringLiteral("header of group %1").arg(g)
                                               : AsciiHexText(groups.at(g).first + line - 1);
                QVERIFY2(hasInk(left, right, top, bottom),
                         qPrintable(what + QStringLiteral(": no ink in its row")));
                // The pixel row that the line to the next row runs through stays clear.
                if (line < rowCount)
                    QVERIFY2(!hasInk(left, right, bottom, bottom + 1),
                             qPrintable(what + QStringLiteral(": ink crosses into the next row")));
            }
        }
    }
}

void TestAscii::quitClosesThePage()
{
    ascii page;
    bool clicked = false;
    // Has to exist before exec(), which blocks until the page closes. A failed QCOMPARE in here
    // leaves only the lambda, and clicked then stays false.
    WhenModal<ascii> shown([&](ascii &modal) {
        QCOMPARE(&modal, &page);
        click(page, "Command3");
        clicked = true;
    });
    page.exec();
    QVERIFY(clicked);
    QVERIFY(!page.isVisible());
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAscii)
#include "tst_ascii.moc"
