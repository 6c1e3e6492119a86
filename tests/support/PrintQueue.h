#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// The real CUPS queue the printing tests use (the test command makes a PDF printer the default):
// the tools that ask it, and where the PDF printer puts what it prints.

// Runs a command-line tool to its end; its standard output and error together.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr);

// The default printer's name, empty when there is none.
QString defaultPrinter();

// Where the PDF printer writes a job of the current user, as its configuration says.
QStringList pdfOutputFolders();
QSet<QString> pdfFilesIn(const QStringList &folders);

// The newest PDF in those folders whose name starts with namePrefix and that was written at or
// after since; empty when there is none yet.
QString printedPdf(const QStringList &folders, const QString &namePrefix, const QDateTime &since);
