/*
 * Asks the CUPS command-line tools about the print queue and searches the disk for the PDF files
 * that jobs leave. Tools go through run(), whose text defaultPrinter() parses. pdfOutputFolders()
 * gives the folders that pdfFilesIn() and printedPdf() search. No state is kept here, so a test
 * can call again until a job's file turns up.
 */
#include "PrintQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

QString run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    // A tool that crashed has no exit code of its own, so -1 stands for it.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

QString defaultPrinter()
{
    // "system default destination: PDF" gives "PDF"; without that phrase nothing matches and the
    // name stays empty.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("default destination: (\\S+)"))
            .match(run(QStringLiteral("lpstat"), {QStringLiteral("-d")}));
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList pdfOutputFolders()
{
    QStringList folders;
    QFile config(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (config.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : config.readAll().split('\n')) {
            const QString line = QString::fromLocal8Bit(raw).trimmed();
            // The blank after each key keeps longer keys and lines commented out with # from
            // matching. Everything after the first blank is the folder, so "Out ${HOME}/PDF"
            // becomes the home folder plus /PDF.
            if (line.startsWith(QLatin1String("Out ")) || line.startsWith(QLatin1String("AnonDirName ")))
                folders.append(line.section(QLatin1Char(' '), 1).trimmed().replace(
                    QLatin1String("${HOME}"), QDir::homePath()).replace(
                    QLatin1String("${USER}"), qEnvironmentVariable("USER", QStringLiteral("root"))));
        }
    }
    // Added even when the file was read, so the list is never empty; configured folders stay in
    // front.
    folders << QDir::homePath() + QStringLiteral("/PDF")
            << QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    folders.removeDuplicates();
    return folders;
}

QSet<QString> pdfFilesIn(const QStringList &folders)
{
    QSet<QString> files;
    for (const QString &folder : folders) {
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files))
            files.insert(folder + QLatin1Char('/') + name);
    }
    return files;
}

QString printedPdf(const QStringList &folders, const QString &namePrefix, const QDateTime &since)
{
    QString newest;
    QDateTime newestTime;
    for (const QString &file : pdfFilesIn(folders)) {
        const QFileInfo info(file);
        if (info.fileName().startsWith(namePrefix) && info.lastModified() >= since
            && (newest.isEmpty() || info.lastModified() > newestTime)) {
            newest = file;
            newestTime = info.lastModified();
        }
    }
    return newest;
}

void addQueueRefusalRows()
{
    QTest::addColumn<QString>("refuse");
    QTest::addColumn<QString>("restore");
    QTest::addColumn<QString>("reason");
    QTest::newRow("rejecting jobs") << "cupsreject" << "cupsaccept" << "refused the job: ";
    QTest::newRow("stopped") << "cupsdisable" << "cupsenable" << "is stopped or in error.";
}

bool tellsRefusal(const QString &notice, const QString &expected)
{
    if (expected.endsWith(QLatin1Char('.')))
        return notice == expected;
    // The size check wants at least six characters of reason: "busy" is too short, "paused" is
    // enough.
    return notice.startsWith(expected) && notice.size() > expected.size() + 5;
}
