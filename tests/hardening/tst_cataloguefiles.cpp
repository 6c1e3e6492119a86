// Command catalogues that are no plain text file: a folder, a named pipe, a device without end, a
// file whose reads fail, binary bytes, several megabytes. The decoder settings window opens at
// once every time, shows what it could read (nothing, when nothing could be read) and keeps
// working; none of them crashes it or hangs it.
#include "CommandCatalogue.h"
#include "ScannerSession.h"
#include "Decoder.h"
#include "DecoderPacket.h"
#include "ProgramFixture.h"
#include "TypedCommand.h"
#include "WidgetActions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString CatalogueName = QStringLiteral("varnoxcmd.txt");

// Several megabytes: more items than are read, each some 600 bytes long.
QByteArray largeCatalogue()
{
    QByteArray file;
    for (int i = 1; i <= MaxCatalogueItems + 100; ++i)
        file += "Setting " + QByteArray::number(i) + ' ' + QByteArray(560, 'x') + ";C"
                + QByteArray::number(i) + "\r\n";
    return file;
}

// Bytes of every value, NUL included, with commas and line ends where they fall.
QByteArray binaryBytes(int size)
{
    QRandomGenerator random(20261213);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

class TestCatalogueFiles : public QObject, ProgramFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingReadable_data();
    void nothingReadable();
    void binaryCatalogue();
    void severalMegabytes_data();
    void severalMegabytes();

private:
    QString cataloguePath() const { return QDir(m_data->path()).filePath(CatalogueName); }
    void writeCatalogue(const QByteArray &bytes);
    // Opens the window, failing when that takes long: reading the catalogue must not block.
    void openDecoder();
    QTableWidget *grid() const
    {
        return m_decoder->findChild<QTableWidget *>(QStringLiteral("MSFlexGrid1"));
    }
    QString cell(int row, int column) const;
    QString labelText(const char *name) const;

    QString m_previousDir;
    std::unique_ptr<Decoder> m_decoder;
};

void TestCatalogueFiles::init()
{
    // The catalogue is read from the working folder.
    m_previousDir = QDir::currentPath();
    startProgram();
    QVERIFY(QDir::setCurrent(m_data->path()));
}

void TestCatalogueFiles::cleanup()
{
    m_decoder.reset();
    QDir::setCurrent(m_previousDir);
    stopProgram();
}

void TestCatalogueFiles::writeCatalogue(const QByteArray &bytes)
{
    QFile file(cataloguePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestCatalogueFiles::openDecoder()
{
    QElapsedTimer opening;
    opening.start();
    m_decoder = std::make_unique<Decoder>(m_ric->session(), m_ric.get());
    m_decoder->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_decoder.get()));
    // Loose: the largest catalogue takes well under a second even under the sanitizers.
    QVERIFY2(opening.elapsed() < 5000,
             qPrintable(QStringLiteral("opening took %1 ms").arg(opening.elapsed())));
}

QString TestCatalogueFiles::cell(int row, int column) const
{
    const QTableWidgetItem *item = grid()->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

QString TestCatalogueFiles::labelText(const char *name) const
{
    return m_decoder->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

void TestCatalogueFiles::nothingReadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("named pipe nobody writes to") << "pipe";
    QTest::newRow("device without end") << "device";
    QTest::newRow("reading fails") << "read error";
}

void TestCatalogueFiles::nothingReadable()
{
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(cataloguePath());
    if (kind == "folder") {
        QVERIFY(QDir(m_data->path()).mkdir(CatalogueName));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    } else if (kind == "device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), cataloguePath()));
    } else {
        // A regular file whose first read fails (EIO), for any user.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), cataloguePath()));
    }

    // Should the window wait for a writer after all, this one comes after a while, so the test
    // fails on the time taken instead of hanging.
    std::promise<void> opened;
    std::thread writer;
    if (kind == "pipe") {
        writer = std::thread([&, openingEnded = opened.get_future()] {
            openingEnded.wait_for(std::chrono::seconds(10));
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    openDecoder();
    opened.set_value();
    if (writer.joinable())
        writer.join();
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(grid()->rowCount(), Decoder::GridRows);
    QCOMPARE(cell(0, 0), QStringLiteral("<none>"));
    QCOMPARE(labelText("Label1"), QString());
    m_boxes->answer(QMessageBox::Ok);
    click(*m_decoder, "Command1");
    QCOMPARE(m_boxes->texts(), QStringList{"Select a valid command"});
    // A catalogue that can be read again is shown at the next opening.
    if (kind == "folder")
        QVERIFY(QDir(m_data->path()).rmdir(CatalogueName));
    else
        QVERIFY(QFile::remove(cataloguePath()));
    writeCatalogue("Beep on;0001\n");
    openDecoder();
    QCOMPARE(cell(0, 0), QStringLiteral("Beep on"));
}

void TestCatalogueFiles::binaryCatalogue()
{
    const QByteArray bytes = binaryBytes(1 << 20);
    writeCatalogue(bytes);
    openDecoder();
    const QList<CatalogueRow> rows = readCommandCatalogue(bytes);
    QCOMPARE(rows.size(), MaxCatalogueItems);
    QCOMPARE(grid()->rowCount(), MaxCatalogueItems);
    // Every entry is shown byte for byte, NULs and all.
    for (int row = 0; row < rows.size(); ++row) {
        const QString expected = rows[row].isEntry ? QString::fromLatin1(rows[row].setting)
                                                   : QStringLiteral("<none>");
        if (cell(row, 0) != expected)
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(row)));
    }
    QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid()->currentRow(), MaxCatalogueItems - 1);
}

void TestCatalogueFiles::severalMegabytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("firstSetting");
    QTest::addColumn<int>("rowCount");
    QTest::newRow("more items than are read") << largeCatalogue()
        << QStringLiteral("Setting 1 ") + QString(560, 'x') << MaxCatalogueItems;
    // An unclosed quote makes the rest of the file one item.
    QTest::newRow("one item of 5 MB")
        << "\"Everything;" + QByteArray(5 << 20, 'y') << QStringLiteral("Everything")
        << int(Decoder::GridRows);
}

void TestCatalogueFiles::severalMegabytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, firstSetting);
    QFETCH(int, rowCount);
    writeCatalogue(file);
    openDecoder();
    QCOMPARE(grid()->rowCount(), rowCount);
    QCOMPARE(cell(0, 0), firstSetting);
    QCOMPARE(labelText("Label1"), firstSetting);
    // The whole command is what a send takes, however long.
    const QList<CatalogueRow> rows = readCommandCatalogue(file);
    QCOMPARE(m_decoder->selectedCommand().size(), rows.first().command.size());
    if (rows.first().command.size() > MaxDecoderCommandLength) {
        m_boxes->answer(QMessageBox::Ok);
        click(*m_decoder, "Command1");
        QCOMPARE(m_boxes->texts(), QStringList{tooLongCommandMessage(rows.first().command.size())});
    }
    // The window keeps working: moving through the rows copies each into the labels.
    QTest::keyClick(grid(), Qt::Key_Down);
    QCOMPARE(grid()->currentRow(), 1);
    QCOMPARE(labelText("Label1"), rowCount > 1 && cell(1, 0) != "<none>" ? cell(1, 0) : QString());
}

QTEST_MAIN(TestCatalogueFiles)
#include "tst_cataloguefiles.moc"
