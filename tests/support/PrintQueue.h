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

// The ways the default queue turns a job away, made for real with the CUPS tools, as rows of a
// test's data: the tool that makes the queue refuse ("refuse"), the one that puts it back
// ("restore"), and the end of the notice that tells it ("reason").
void addQueueRefusalRows();
// Whether a notice tells the refusal whose text, up to its reason, is expected: whole where the
// reason ends with a full stop, else followed by the print system's own words.
bool tellsRefusal(const QString &notice, const QString &expected);
