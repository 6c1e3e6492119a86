#include "DataFile.h"
#include "ScanLines.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The README's table of what one save appends to DATA.TXT holds for the program: each example's
// codes, sent the way a scanner in serial mode sends them, are saved to a real file.
class TestReadmeDataFile : public QObject
{
    Q_OBJECT

private slots:
    void examplesMatchTheFile_data();
    void examplesMatchTheFile();
};

void TestReadmeDataFile::examplesMatchTheFile_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QByteArray>("bytes");

    QFile readme(QStringLiteral(VARNOX_README));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype table = text.indexOf(QLatin1String("codes received (serial mode)"));
    QVERIFY2(table >= 0, "the README has no table of saved bytes");

    // Indented lines below the heading: the codes, comma-separated, then the bytes in hex.
    static const QRegularExpression row(
        QStringLiteral(R"(^ {4}(\S.*?)\s{2,}((?:[0-9A-F]{2} ?)+)$)"));
    const QStringList lines = text.mid(table).split(QLatin1Char('\n')).mid(1);
    int examples = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch())
            break;
        QTest::newRow(qPrintable(match.captured(1)))
            << match.captured(1).split(QStringLiteral(", "))
            << QByteArray::fromHex(match.captured(2).toLatin1());
        ++examples;
    }
    QVERIFY2(examples > 0, "the README's table of saved bytes has no rows");
}

void TestReadmeDataFile::examplesMatchTheFile()
{
    QFETCH(QStringList, codes);
    QFETCH(QByteArray, bytes);

    ScanLineAssembler assembler;
    QByteArray list;
    for (const QString &code : codes)
        list += assembler.feed(code.toLatin1() + "\r\n");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const DataFile file(folder.path());
    QCOMPARE(file.append(dataFileBlock(list)), std::nullopt);
    QFile written(file.path());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().toHex(' '), bytes.toHex(' '));
}

QTEST_MAIN(TestReadmeDataFile)
#include "tst_readmedatafile.moc"
